# Update server and signing key: settings of the build, never literals in code.
# Override with -DTESSAVOLTA_UPDATE_ENDPOINT=... -DTESSAVOLTA_UPDATE_PUBKEY=...
# The public key is the Base64 text of a minisign public key file.
set(TESSAVOLTA_UPDATE_ENDPOINT "https://updates.tessavolta.app/api/desktop/latest.json"
  CACHE STRING "Update manifest URL (HTTPS)")
set(TESSAVOLTA_UPDATE_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNDU5RkIyQzY5OUYyQzc3NwpSV1IzeC9LWnhyS2ZSWEJaaGZBV1JjSkZpU1ZBSTFVbUprZUJDR1JpWEozVzNIb3ZSVEY1Z2lUNwo="
  CACHE STRING "Base64 of the minisign public key that signs updates")
