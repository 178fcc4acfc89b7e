export const APP_LOGO_SRC = "/assets/app-logo-Kl4SKM6z.png";

export interface AppLogoProps {
  size: number;
  className?: string;
}

/** The square application logo; decorative, so hidden from assistive technology. */
export function AppLogo({ size, className = "rounded-lg" }: AppLogoProps) {
  return <img src={APP_LOGO_SRC} width={size} height={size} alt="" aria-hidden="true" className={className} />;
}
