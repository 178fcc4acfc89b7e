// The exact texts of the graph builders where they are fixed: the still
// framing, the joins of the visual chain, the audio inputs and mix, the
// input options and the job's dimensions.

#include <gtest/gtest.h>

#include <limits>

#include "export/graph/decimal_text.h"
#include "export/graph/filtergraph.h"

namespace tessavolta {
namespace {

// Small fixture functions build clips and assets in memory, the tests hand them to the graph
// builders, and the returned text is compared with literals or with the text of a second,
// equivalent input; no ffmpeg runs and no file is opened. Assets and clips share the id "a" unless
// a test changes it, so a builder can look up one from the other. Chain tests collect statements
// in a vector that the builders append to, so a vector used again has to be cleared before its
// whole content or size is checked.
ExportAssetInput asset(std::string kind, std::optional<std::uint32_t> w = std::nullopt,
                       std::optional<std::uint32_t> h = std::nullopt) {
  ExportAssetInput a;
  a.asset_id = "a";
  a.path = "/media/a";
  a.kind = std::move(kind);
  a.width = w;
  a.height = h;
  return a;
}

// Times are in milliseconds on the timeline. Source length, rotation, framing, insets and outgoing
// transition keep their defaults, so a test sets just the field whose effect on the text it
// checks.
VideoSegmentInput segment(std::uint64_t start, std::uint64_t end, std::string mode = "static") {
  VideoSegmentInput s;
  s.clip_id = "c";
  s.asset_id = "a";
  s.timeline_start_ms = start;
  s.timeline_end_ms = end;
  s.transform.mode = std::move(mode);
  return s;
}

// The first clip's filter on a small canvas at 25 fps, for the tests that
// compare two framings of one clip.
std::string small_canvas_filter(const VideoSegmentInput& s, const ExportAssetInput& a, double seconds) {
  return build_video_segment_filter(0, {"vseg0"}, s, a, {25.0, 640, 360}, seconds);
}

// The quarter turn comes first, so the geometry is that of a 3000x4000 picture: it fits 1920x1080
// at 0.27, giving 810x1080, and the bar on each side is (1920 - 810) / 2 = 555. Five seconds at 30
// fps are 150 frames, the one decoded frame plus 149 repeats by the loop filter.
TEST(FramingText, TurnedStillPhotoKeepsItsText) {
  VideoSegmentInput s = segment(0, 5000);
  s.transform.rotation_degrees = 90;
  EXPECT_EQ(build_video_segment_filter(1, {"vseg1"}, s, asset("image", 4000, 3000), {30.0, 1920, 1080}, 5.0),
            "[1:v]transpose=1,format=yuv444p,crop=w='min(iw,(3000.000000))':h='min(ih,(4000.000000))'"
            ":x='max(0,min(iw-ow,(0.000000)))':y='max(0,min(ih-oh,(0.000000)))',scale=w='810.000000':"
            "h='1080.000000':flags=lanczos,pad=1920:1080:x='555.000000':y='0.000000':color=black,format=yuv420p,"
            "setsar=1,setpts=PTS-STARTPTS,loop=loop=149:size=1,settb=AVTB,setpts=N/30.000000/TB[vseg1raw];"
            "[vseg1raw]fps=30.000000[vseg1]");
}

// Angles go to the nearest quarter, with 45, 135, 225 and 315 going up to the next one, and the
// result is kept in 0 to 270.
TEST(FramingText, QuarterTurns) {
  // The two extreme integers show that the reduction doesn't overflow: 2147483647 leaves 127 after
  // whole turns, nearest to 90, and -2147483648 leaves -128, which is 232 and so nearest to 270.
  const std::pair<int, int> cases[] = {{0, 0},    {45, 90},   {90, 90},         {135, 180},        {225, 270},
                                       {315, 0},  {-30, 0},   {-90, 270},       {360, 0},          {-360, 0},
                                       {405, 90}, {-270, 90}, {2147483647, 90}, {-2147483648, 270}};
  for (const auto& [degrees, turn] : cases) EXPECT_EQ(quarter_turn(degrees), turn) << degrees;
  // A half turn is written as two clockwise quarters and 270 as one counterclockwise quarter. The
  // text ends in a comma whenever it isn't empty, so the next filter can be appended directly.
  EXPECT_EQ(build_leading_visual_filters(std::nullopt, 180), "transpose=1,transpose=1,");
  EXPECT_EQ(build_leading_visual_filters(std::nullopt, -90), "transpose=2,");
  EXPECT_EQ(build_leading_visual_filters(std::nullopt, std::nullopt), "");
  EXPECT_EQ(build_leading_visual_filters(std::string("trim=0:1"), 0), "trim=0:1,");
}

// The clip is built once as a baseline, and the later variants are compared with that whole text,
// so a difference anywhere else in the filter would fail too.
TEST(FramingText, VideoClipTrimAndHold) {
  // Without a known source length the clip plays its slot from the start,
  // as a source exactly the slot long does: no hold. A length of zero is
  // taken as unknown.
  VideoSegmentInput s = segment(0, 4000);
  const auto v = asset("video", 1920, 1080);
  const std::string whole = build_video_segment_filter(0, {"vseg0"}, s, v, {30.0, 1920, 1080}, 4.0);
  EXPECT_NE(whole.find("[0:v]trim=0.000000:4.000000,setpts=PTS-STARTPTS,fps="), std::string::npos) << whole;
  EXPECT_EQ(whole.find("stop_duration="), std::string::npos) << whole;
  s.source_duration_ms = 0;
  EXPECT_EQ(build_video_segment_filter(0, {"vseg0"}, s, v, {30.0, 1920, 1080}, 4.0), whole);
  s.source_duration_ms = 4000;
  EXPECT_EQ(build_video_segment_filter(0, {"vseg0"}, s, v, {30.0, 1920, 1080}, 4.0), whole);

  // A source shorter than its slot differs from the whole clip only in its
  // span and the hold of its last frame, which comes before the rate change.
  s.source_start_ms = 500;
  // The source length is a position in the file, not a length counted from the start offset: from
  // 0.5 s to 3.0 s there are 2.5 s to play, and the 4 s slot leaves 1.5 s for the held frame.
  s.source_duration_ms = 3000;
  std::string expected = whole;
  const std::string span = "trim=0.000000:4.000000,setpts=PTS-STARTPTS,";
  // The span has to be present in the baseline, since replacing at a position that find didn't
  // find throws out_of_range.
  expected.replace(expected.find(span), span.size(),
                   "trim=0.500000:3.000000,setpts=PTS-STARTPTS,tpad=stop_mode=clone:stop_duration=1.500000,");
  EXPECT_EQ(build_video_segment_filter(0, {"vseg0"}, s, v, {30.0, 1920, 1080}, 4.0), expected);
}

// The place of the fps filter decides how many frames go through the costly crop, scale and pad
// steps, so its neighbours are part of each searched text.
TEST(FramingText, AVideosRateChangesWhereFewerFramesAreFramed) {
  // Below 50 fps the clip's frames are brought to the show's rate before
  // they are framed (a 60 fps clip loses half first); from 50 fps on after
  // (a 30 fps clip is not framed twice), once the frames are 4:2:0.
  const auto v = asset("video", 1280, 720);
  const VideoSegmentInput s = segment(0, 1000);
  const std::string slow = build_video_segment_filter(0, {"vseg0"}, s, v, {30.0, 1920, 1080}, 1.0);
  EXPECT_NE(slow.find("setpts=PTS-STARTPTS,fps=30.000000,format=yuv444p,crop="), std::string::npos) << slow;
  EXPECT_NE(slow.find(",format=yuv420p,setsar=1,"), std::string::npos) << slow;
  // 50 itself is tested because it is the first rate that takes the late order.
  for (double fps : {50.0, 60.0}) {
    const std::string rate = "fps=" + fixed6(fps);
    const std::string fast = build_video_segment_filter(0, {"vseg0"}, s, v, {fps, 1920, 1080}, 1.0);
    EXPECT_NE(fast.find("setpts=PTS-STARTPTS,format=yuv444p,crop="), std::string::npos) << fast;
    EXPECT_NE(fast.find("color=black,format=yuv420p," + rate + ",setsar=1,setpts=PTS-STARTPTS[vseg0raw]"),
              std::string::npos)
        << fast;
  }
  // A still's one frame is framed once whatever the rate.
  const std::string still =
      build_video_segment_filter(0, {"vseg0"}, s, asset("image", 1280, 720), {60.0, 1920, 1080}, 1.0);
  EXPECT_EQ(still.find("format=yuv420p,fps="), std::string::npos) << still;
}

// A video clip with a move is framed at the move's first keyframe and stays there. The two
// keyframes differ in scale and in both pans, so using the end or a point between them would
// change the text and break the equality.
TEST(FramingText, VideoClipHoldsTheStartOfItsMove) {
  VideoSegmentInput moving = segment(0, 2000, "kenBurns");
  moving.transform.ken_burns = KenBurnsParamsInput{{2.0, 0.0, 1.0}, {1.0, 0.5, 0.5}, "linear"};
  VideoSegmentInput still = segment(0, 2000);
  still.transform.static_keyframe = TransformKeyframeInput{2.0, 0.0, 1.0};
  const auto v = asset("video", 1280, 720);
  EXPECT_EQ(small_canvas_filter(moving, v, 2.0), small_canvas_filter(still, v, 2.0));
}

// ffmpeg turns a video by its stored rotation while decoding, so the graph must not turn it again;
// it just has to reckon with a 1080x1920 picture. That fits at 607.5x1080, and the width is
// written as the even 608.
TEST(FramingText, ProbedRotationOnlySwapsTheGeometry) {
  VideoSegmentInput s = segment(0, 1000);
  ExportAssetInput v = asset("video", 1920, 1080);
  v.rotation = -90;
  const std::string probed = build_video_segment_filter(0, {"vseg0"}, s, v, {30.0, 1920, 1080}, 1.0);
  EXPECT_EQ(probed.find("transpose"), std::string::npos);
  EXPECT_NE(probed.find("scale=w='608.000000':h='1080.000000'"), std::string::npos) << probed;
  // The user's own turn is added on top: one transpose is written for it, and the two quarter
  // turns together bring the geometry back to 1920x1080, which fills the canvas.
  s.transform.rotation_degrees = 90;
  const std::string both = build_video_segment_filter(0, {"vseg0"}, s, v, {30.0, 1920, 1080}, 1.0);
  EXPECT_NE(both.find("setpts=PTS-STARTPTS,transpose=1,fps="), std::string::npos) << both;
  EXPECT_NE(both.find("scale=w='1920.000000':h='1080.000000'"), std::string::npos) << both;
}

// In static mode the leftover move is ignored, even though it is set, and a missing still framing
// stands for scale 1.0 with both pans at 0.5.
TEST(FramingText, StaticModeWithoutStillFramingIsCentredFit) {
  VideoSegmentInput a = segment(0, 1000);
  a.transform.ken_burns = KenBurnsParamsInput{{2.0, 0.0, 0.0}, {2.5, 1.0, 1.0}, "linear"};
  VideoSegmentInput b = segment(0, 1000);
  b.transform.static_keyframe = TransformKeyframeInput{1.0, 0.5, 0.5};
  const auto img = asset("image", 800, 600);
  EXPECT_EQ(small_canvas_filter(a, img, 1.0), small_canvas_filter(b, img, 1.0));
  // A moving clip without keyframes gets a default move, which ends at scale 1.1.
  EXPECT_EQ(resolve_transform_motion(segment(0, 1, "kenBurns").transform).to.scale, 1.1);
}

// Pans are held in 0 to 1 and the scale has a floor of 0.5. Its ceiling is 3 or the cover ratio,
// whichever is larger, so that a very wide picture can still be zoomed until it fills the canvas:
// 10000x1000 fits 1920x1080 at 0.192 and covers it at 1.08, a ratio of 5.625.
TEST(FramingText, Clamps) {
  const FitGeometry fit = make_fit_geometry(1920, 1080, 4000, 3000);  // cover ratio 4/3
  EXPECT_DOUBLE_EQ(clamp_keyframe({0.2, -1, 2}, fit).scale, 0.5);
  EXPECT_DOUBLE_EQ(clamp_keyframe({0.2, -1, 2}, fit).pan_x, 0.0);
  EXPECT_DOUBLE_EQ(clamp_keyframe({0.2, -1, 2}, fit).pan_y, 1.0);
  EXPECT_DOUBLE_EQ(clamp_keyframe({7, 0.5, 0.5}, fit).scale, 3.0);
  const FitGeometry wide = make_fit_geometry(1920, 1080, 10000, 1000);  // cover ratio 5.625
  EXPECT_DOUBLE_EQ(clamp_keyframe({7, 0.5, 0.5}, wide).scale, 5.625);
}

// The long side is brought to 8192 when it is larger than that, and to 3840 in the small cases,
// twice the canvas width; the other side follows the aspect ratio. For 1001x751 that gives about
// 2880.96, written as the even 2880.
TEST(FramingText, WorkingResolution) {
  const std::tuple<std::uint32_t, std::uint32_t, const char*> cases[] = {
      {10000, 5000, "scale=8192:4096:flags=lanczos"},
      {1000, 750, "scale=3840:2880:flags=lanczos"},
      {1001, 751, "scale=3840:2880:flags=lanczos"},  // even sizes
  };
  for (const auto& [w, h, expected] : cases) {
    const std::string text =
        build_video_segment_filter(0, {"vseg0"}, segment(0, 1000), asset("image", w, h), {30.0, 1920, 1080}, 1.0);
    EXPECT_NE(text.find(std::string("format=yuv444p,") + expected + ","), std::string::npos) << text;
  }
  // At least twice the canvas already, and no more than the limit: unchanged.
  const std::string as_is =
      build_video_segment_filter(0, {"vseg0"}, segment(0, 1000), asset("image", 4001, 3001), {30.0, 1920, 1080}, 1.0);
  EXPECT_NE(as_is.find("format=yuv444p,crop="), std::string::npos) << as_is;
}

// A video's frames are prescaled only where its cut-out falls between
// source pixels: the whole frame, fitted or filled on any canvas, is cut out
// and scaled once.
TEST(FramingText, AVideoIsPrescaledOnlyForACutOutBetweenItsPixels) {
  // The zoomed case shows why a prescale is needed: at 1.3 the visible part of a 1920 wide frame
  // is about 1476.9 pixels wide, which no whole-pixel crop can cut exactly.
  struct Case {
    std::uint32_t w, h;
    std::optional<TransformKeyframeInput> framing;
    bool prescaled;
  };
  const Case cases[] = {
      {1920, 1080, std::nullopt, false},                          // the canvas's own size
      {1280, 720, std::nullopt, false},                           // scaled up whole
      {1080, 1920, std::nullopt, false},                          // fitted with bars
      {1920, 1080, TransformKeyframeInput{1.3, 0.4, 0.6}, true},  // zoomed: the cut-out falls between pixels
  };
  for (const Case& c : cases) {
    VideoSegmentInput s = segment(0, 1000);
    s.transform.static_keyframe = c.framing;
    const std::string text =
        build_video_segment_filter(0, {"vseg0"}, s, asset("video", c.w, c.h), {30.0, 1920, 1080}, 1.0);
    // The final scale comes after the crop, so a scale directly behind the pixel format can be
    // nothing but the prescale.
    EXPECT_EQ(text.find("format=yuv444p,scale=") != std::string::npos, c.prescaled) << c.w << "x" << c.h << " " << text;
  }
}

// Insets hide parts of the finished canvas without moving or resizing the picture: 0.1 at the left
// and right of 1920 leaves 1536 columns from column 192, padded back with black. The cut is made
// in 4:4:4, before the chroma is halved. The switch and the insets are both needed; either one
// alone leaves the text as it was.
TEST(FramingText, InsetsAreAMaskOfTheFullFrame) {
  VideoSegmentInput s = segment(0, 1000);
  const auto img = asset("image", 1920, 1080);
  const std::string plain = build_video_segment_filter(0, {"vseg0"}, s, img, {30.0, 1920, 1080}, 1.0);
  s.transform.viewport_insets = ViewportInsetsInput{0.1, 0.1, 0, 0};
  EXPECT_EQ(build_video_segment_filter(0, {"vseg0"}, s, img, {30.0, 1920, 1080}, 1.0), plain);  // not enabled
  s.transform.crop_enabled = false;
  EXPECT_EQ(build_video_segment_filter(0, {"vseg0"}, s, img, {30.0, 1920, 1080}, 1.0), plain);
  s.transform.crop_enabled = true;
  const std::string masked = build_video_segment_filter(0, {"vseg0"}, s, img, {30.0, 1920, 1080}, 1.0);
  EXPECT_NE(masked.find("color=black,format=yuv444p,crop=1536:1080:192:0,pad=1920:1080:192:0:color=black,"
                        "format=yuv420p"),
            std::string::npos)
      << masked;
  s.transform.viewport_insets.reset();
  EXPECT_EQ(build_video_segment_filter(0, {"vseg0"}, s, img, {30.0, 1920, 1080}, 1.0), plain);
  // These two insets add up to 1.1 of the width, so nothing stays visible. A crop can't have a
  // negative width, so the whole frame is painted black instead.
  s.transform.viewport_insets = ViewportInsetsInput{0.6, 0.5, 0, 0};
  EXPECT_NE(build_video_segment_filter(0, {"vseg0"}, s, img, {30.0, 1920, 1080}, 1.0)
                .find("drawbox=x=0:y=0:w=1920:h=1080:color=black:t=fill"),
            std::string::npos);
}

// The expression is the start plus the difference times the progress: 3490.909091 - 3840 =
// -349.090909.
TEST(FramingText, Lerp) {
  EXPECT_EQ(build_lerp_expression("clip(n/149.000000,0,1)", 3840, 3490.909091),
            "(3840.000000)+((-349.090909)*(clip(n/149.000000,0,1)))");
  // Adding 1e-17 to 1.0 gives the same double, and equal ends collapse to a plain number without
  // the progress expression.
  EXPECT_EQ(build_lerp_expression("p", 1.0, 1.0 + 1e-17), "1.000000");
  // A tiny negative value would round to a zero with a minus sign; the sign is dropped from the
  // text.
  EXPECT_EQ(build_lerp_expression("p", -0.0000001, -0.0000001), "0.000000");
  // The span counts steps between frames, so 150 frames have 149 and the last frame reaches
  // progress 1. It stays at least 1 for a clip shorter than a frame, because the progress divides
  // by it.
  EXPECT_EQ(move_frame_span(30.0, 5.0), 149u);
  EXPECT_EQ(move_frame_span(30.0, 0.01), 1u);
}

// The photo fits at 0.24, as 960x720. At scale 1.2 it is 1152 wide, still narrower than the
// canvas, so its full width is the source. At scale 2 it is 1920x1440, of which 1280x720 shows:
// 4000 * 1280 / 1920 = 2666.67 wide and 1500 high, with the rest split evenly by the centred pans.
TEST(FramingText, SourceRectangle) {
  const FitGeometry fit = make_fit_geometry(1280, 720, 4000, 3000);
  const Viewport view{0, 0, 1280, 720};
  const Rect whole = compute_aspect_safe_source_rect_with_viewport({1.2, 0.5, 0.5}, fit, view);
  EXPECT_DOUBLE_EQ(whole.w, 4000);
  const Rect r = compute_aspect_safe_source_rect_with_viewport({2, 0.5, 0.5}, fit, view);
  EXPECT_NEAR(r.x, 666.67, 0.01);
  EXPECT_NEAR(r.y, 750, 0.01);
  EXPECT_NEAR(r.w, 2666.67, 0.01);
  EXPECT_NEAR(r.h, 1500, 0.01);
}

// The pattern type is switched off so that a percent sign in a photo's name is read literally and
// not as a numbered sequence.
TEST(InputText, StillIsReadOnceAsOneFile) {
  std::vector<std::string> args;
  append_visual_asset_input_args(args, asset("image"));
  EXPECT_EQ(args, (std::vector<std::string>{"-f", "image2", "-pattern_type", "none", "-i", "/media/a"}));
  args.clear();
  append_visual_asset_input_args(args, asset("video"));
  EXPECT_EQ(args, (std::vector<std::string>{"-i", "/media/a"}));
}

// ffmpeg reads text before a colon as a protocol name. A slash ahead of the colon rules that out,
// so those paths stay as they are, while a name whose colon comes first gets the file: prefix.
TEST(InputText, PathsAreNeverProtocols) {
  EXPECT_EQ(ffmpeg_input_path("/media/a:b.png"), "/media/a:b.png");
  EXPECT_EQ(ffmpeg_input_path("photos/a:b.png"), "photos/a:b.png");
  EXPECT_EQ(ffmpeg_input_path("concat:/a.png|/b.png"), "file:concat:/a.png|/b.png");
  EXPECT_EQ(ffmpeg_input_path("http:x.png"), "file:http:x.png");
  EXPECT_EQ(ffmpeg_input_path("a%d.png"), "a%d.png");
}

// At 30 fps each clip has 150 frames and each 500 ms overlap has 15. The joined parts are 135 + 15
// + 120 + 15 + 135 = 420 frames, exactly the 14 s of the timeline, so a frame lost or repeated at
// a cut would show in these numbers.
TEST(ChainText, CutsDissolvesAndWipes) {
  std::vector<VideoSegmentInput> segs{segment(0, 5000), segment(4500, 9500), segment(9000, 14000)};
  segs[0].transition_out = ImageTransitionOutInput{"dissolve", 500};
  segs[1].transition_out = ImageTransitionOutInput{"wipe", 500};
  // The last clip has no successor to blend with, so its transition leaves no trace in the
  // expected text.
  segs[2].transition_out = ImageTransitionOutInput{"wipe", 900};
  std::vector<std::string> st;
  auto pad = build_video_chain(st, segs, {"[vseg0]", "[vseg1]", "[vseg2]"}, 30.0);
  ASSERT_TRUE(pad.ok());
  EXPECT_EQ(pad.value(), "vxall");
  // Each clip is cut into the frames it shares with its neighbours and its
  // own; only the shared frames are blended (each side one frame longer, cut
  // off after the blend), and one concat joins the rest.
  EXPECT_EQ(join_statements(st),
            "[vseg0]split=2[vx0s0][vx0s1];"
            "[vx0s0]trim=start_frame=0:end_frame=135,setpts=PTS-STARTPTS[vx0mid];"
            "[vx0s1]trim=start_frame=135:end_frame=150,setpts=PTS-STARTPTS,tpad=stop=1:stop_mode=clone[vx0trail];"
            "[vseg1]split=3[vx1s0][vx1s1][vx1s2];"
            "[vx1s0]trim=start_frame=0:end_frame=15,setpts=PTS-STARTPTS,tpad=stop=1:stop_mode=clone[vx1lead];"
            "[vx1s1]trim=start_frame=15:end_frame=135,setpts=PTS-STARTPTS[vx1mid];"
            "[vx1s2]trim=start_frame=135:end_frame=150,setpts=PTS-STARTPTS,tpad=stop=1:stop_mode=clone[vx1trail];"
            "[vx0trail][vx1lead]xfade=transition=fade:duration=0.500000:offset=0,trim=end_frame=15,format=yuv420p,"
            "setsar=1[vx1];"
            "[vseg2]split=2[vx2s0][vx2s1];"
            "[vx2s0]trim=start_frame=0:end_frame=15,setpts=PTS-STARTPTS,tpad=stop=1:stop_mode=clone[vx2lead];"
            "[vx2s1]trim=start_frame=15:end_frame=150,setpts=PTS-STARTPTS[vx2mid];"
            "[vx1trail][vx2lead]xfade=transition=wipeleft:duration=0.500000:offset=0,trim=end_frame=15,format=yuv420p,"
            "setsar=1[vx2];"
            "[vx0mid][vx1][vx1mid][vx2][vx2mid]concat=n=5:v=1:a=0,settb=1/30.000000,setpts=N[vxall]");
}

TEST(ChainText, JoinsWithoutOverlap) {
  // A cut, a blend of zero length and no transition at all must give the same single concat,
  // without splits or blends.
  const std::optional<ImageTransitionOutInput> cases[] = {ImageTransitionOutInput{"cut", 500},
                                                          ImageTransitionOutInput{"dissolve", 0}, std::nullopt};
  for (const auto& transition : cases) {
    std::vector<VideoSegmentInput> segs{segment(0, 1000), segment(1000, 2000)};
    segs[0].transition_out = transition;
    std::vector<std::string> st;
    EXPECT_EQ(build_video_chain(st, segs, {"[vseg0]", "[vseg1]"}, 25.0).value(), "vxall");
    EXPECT_EQ(join_statements(st), "[vseg0][vseg1]concat=n=2:v=1:a=0,settb=1/25.000000,setpts=N[vxall]");
  }
  // One frame long: nothing left to overlap.
  std::vector<VideoSegmentInput> segs{segment(0, 40), segment(40, 1000)};
  segs[0].transition_out = ImageTransitionOutInput{"dissolve", 500};
  std::vector<std::string> st;
  build_video_chain(st, segs, {"[vseg0]", "[vseg1]"}, 25.0);
  EXPECT_EQ(join_statements(st), "[vseg0][vseg1]concat=n=2:v=1:a=0,settb=1/25.000000,setpts=N[vxall]");
}

// At 25 fps the clip has 25 frames, so the blend is held to 24, which is 0.96 s, although 2 s are
// asked for. A kind other than the known ones, here "zoom", is drawn as a fade.
TEST(ChainText, TransitionLastsAtMostTheClipLessOneFrame) {
  std::vector<VideoSegmentInput> segs{segment(0, 1000), segment(0, 1000)};
  segs[0].transition_out = ImageTransitionOutInput{"zoom", 2000};
  std::vector<std::string> st;
  build_video_chain(st, segs, {"[vseg0]", "[vseg1]"}, 25.0);
  EXPECT_NE(join_statements(st).find("[vx0trail][vx1lead]xfade=transition=fade:duration=0.960000:offset=0,"),
            std::string::npos)
      << join_statements(st);
}

// Two blends of 12 frames need 24, more than the 15 the middle clip has, so it can't be cut into
// separate lead, middle and trail parts. Joining the first two clips gives 30 + 15 - 12 = 33
// frames, enough for the second blend to take its 12 from.
TEST(ChainText, AClipShorterThanItsTwoBlendsIsBlendedInTurn) {
  // 30 fps: the middle clip has 15 frames, and shares 12 with each side.
  std::vector<VideoSegmentInput> segs{segment(0, 1000), segment(600, 1100), segment(700, 2000)};
  segs[0].transition_out = ImageTransitionOutInput{"dissolve", 400};
  segs[1].transition_out = ImageTransitionOutInput{"wipe", 400};
  std::vector<std::string> st;
  auto pad = build_video_chain(st, segs, {"[vseg0]", "[vseg1]", "[vseg2]"}, 30.0);
  const std::string text = join_statements(st);
  // The first two are joined on their own, and that join is blended with
  // the third.
  EXPECT_NE(text.find("[vxm1_0trail][vxm1_1lead]xfade=transition=fade"), std::string::npos) << text;
  EXPECT_NE(text.find("xfade=transition=wipeleft"), std::string::npos) << text;
  EXPECT_EQ(pad.value(), "vxall");
}

// A lone clip needs no join, so its own pad name is returned and no statement is added. An empty
// list and an unknown asset id are reported as errors.
TEST(ChainText, SingleSegmentAndNone) {
  std::vector<std::string> st;
  EXPECT_EQ(build_video_chain(st, {segment(0, 1)}, {"[vseg0]"}, 30.0).value(), "vseg0");
  EXPECT_TRUE(st.empty());
  EXPECT_EQ(build_video_chain(st, {}, {}, 30.0).error(), "Video filter chain requires at least one segment.");
  EXPECT_EQ(build_video_inputs({segment(0, 1)}, {}, {30.0, 2, 2}).error(), "Asset not found for id 'a'");
}

AudioSegmentInput audio(std::uint64_t start, std::uint64_t end) {
  AudioSegmentInput a;
  a.clip_id = "s";
  a.asset_id = "a";
  a.timeline_start_ms = start;
  a.timeline_end_ms = end;
  return a;
}

// The audio inputs are numbered after the three that come before them, and a file used by two
// clips is opened twice. The fade is placed after the timestamps are reset and before the delay,
// so its start of 0 means the clip's first sample and not the start of the timeline. A clip at
// time 0 gets no delay filter.
TEST(AudioText, SegmentFilter) {
  AudioSegmentInput a = audio(60000, 120000);
  a.source_start_ms = 2000;
  a.audio_params.fade_in_ms = 1000;
  a.audio_params.gain = 0.5;
  auto in = build_audio_inputs({audio(0, 1000), a}, {asset("song")}, 3);
  ASSERT_TRUE(in.ok());
  EXPECT_EQ(in->input_args, (std::vector<std::string>{"-i", "/media/a", "-i", "/media/a"}));
  EXPECT_EQ(in->labels, (std::vector<std::string>{"[aseg0]", "[aseg1]"}));
  // Every channel is delayed, whatever the source's layout.
  EXPECT_EQ(in->statements[1],
            "[4:a]atrim=2.000000:62.000000,asetpts=PTS-STARTPTS,afade=t=in:st=0:d=1.000000,volume=0.500000,"
            "adelay=delays=60000:all=1,aresample=44100,aformat=sample_fmts=s16:channel_layouts=stereo[aseg1]");
  EXPECT_EQ(in->statements[0],
            "[3:a]atrim=0.000000:1.000000,asetpts=PTS-STARTPTS,aresample=44100,"
            "aformat=sample_fmts=s16:channel_layouts=stereo[aseg0]");
}

// Gain is held in 0 to 1, and full gain, whether given, exceeded or missing, writes no volume
// filter at all.
TEST(AudioText, GainAndFades) {
  const std::pair<std::optional<double>, bool> gains[] = {
      {1.0, false}, {1.5, false}, {std::nullopt, false}, {-1.0, true}};
  for (const auto& [gain, has_volume] : gains) {
    AudioSegmentInput a = audio(0, 1000);
    a.audio_params.gain = gain;
    const std::string text = build_audio_inputs({a}, {asset("song")}, 0)->statements[0];
    EXPECT_EQ(text.find(",volume=0.000000") != std::string::npos, has_volume) << text;
    EXPECT_EQ(text.find("volume") != std::string::npos, has_volume) << text;
  }
  std::string text;
  // The fade out is longer than the 2 s clip: its start would be 2 - 5 = -3 s and is held at 0,
  // while the length stays as asked.
  append_audio_fade_filters(text, 0, 5000, 2.0);
  EXPECT_EQ(text, ",afade=t=out:st=0.000000:d=5.000000");
}

// Silence is generated inside the graph, so the clip takes no input of its own, yet it keeps its
// place in the labels and its timing: 1 s long, delayed by 500 ms.
TEST(AudioText, FileWithoutSoundIsSilence) {
  ExportAssetInput silent = asset("video");
  silent.asset_id = "v";
  AudioSegmentInput a = audio(500, 1500);
  a.asset_id = "v";
  auto in = build_audio_inputs({a, audio(0, 1000)}, {silent, asset("song")}, 2, {"v"});
  ASSERT_TRUE(in.ok());
  EXPECT_EQ(in->input_args, (std::vector<std::string>{"-i", "/media/a"}));
  EXPECT_EQ(in->statements[0],
            "anullsrc=r=44100:cl=stereo,atrim=0:1.000000,asetpts=PTS-STARTPTS,adelay=delays=500:all=1,"
            "aresample=44100,aformat=sample_fmts=s16:channel_layouts=stereo[aseg0]");
  // The song after the silent clip is built as it would be alone at the
  // first free input: numbered on without a gap.
  std::string alone = build_audio_inputs({audio(0, 1000)}, {asset("song")}, 2)->statements[0];
  alone.replace(alone.rfind("[aseg0]"), 7, "[aseg1]");
  EXPECT_EQ(in->statements[1], alone);
}

// Normalizing is off in the mix so that a clip's level doesn't depend on how many others there
// are. Padding with silence and then trimming makes the sound exactly as long as the timeline,
// whether the clips end early or late.
TEST(AudioText, MixAndMasterGain) {
  std::vector<std::string> st;
  EXPECT_EQ(build_audio_chain(st, {"[aseg0]", "[aseg1]"}, 120000, 0.8).value(), "amixed_padded");
  EXPECT_EQ(join_statements(st),
            "[aseg0][aseg1]amix=inputs=2:duration=longest:dropout_transition=0:normalize=0[amixed];"
            "[amixed]volume=0.800000[amixed_master];"
            "[amixed_master]apad,atrim=0:120.000000,asetpts=PTS-STARTPTS[amixed_padded]");
  st.clear();
  build_audio_chain(st, {"[aseg0]", "[aseg1]"}, 120000, 1.0);
  EXPECT_EQ(st.size(), 2u);
  EXPECT_EQ(st[1], "[amixed]apad,atrim=0:120.000000,asetpts=PTS-STARTPTS[amixed_padded]");
  st.clear();
  // A single clip skips the mix filter and goes straight to the padding.
  build_audio_chain(st, {"[aseg0]"}, 1000, 1.0);
  EXPECT_EQ(st, (std::vector<std::string>{"[aseg0]apad,atrim=0:1.000000,asetpts=PTS-STARTPTS[amixed_padded]"}));
  st.clear();
  EXPECT_EQ(build_audio_chain(st, {}, 1000, 1.0).error(), "Audio filter chain requires at least one segment.");
  // The returned name is the pad to read from next: a new one when a volume statement was added,
  // or the given one when the gain is full and nothing was written.
  EXPECT_EQ(apply_master_gain_node(st, "stem0", 0.5), "stem0_master");
  EXPECT_EQ(st.back(), "[stem0]volume=0.500000[stem0_master]");
  EXPECT_EQ(apply_master_gain_node(st, "stem0", 1.5), "stem0");
}

// The job's own values take precedence over the canvas, and odd sizes go down to even ones, as
// 4:2:0 frames need.
TEST(JobText, Dimensions) {
  ExportJobInput job;
  job.ir.canvas = {1920, 1080, 30.0};
  auto d = resolve_dimensions(job);
  EXPECT_EQ(d->width, 1920u);
  job.width = 1921;
  job.height = 1081;
  job.fps = 25.0;
  d = resolve_dimensions(job);
  EXPECT_EQ(d->width, 1920u);
  EXPECT_EQ(d->height, 1080u);
  EXPECT_DOUBLE_EQ(d->fps, 25.0);
  // A width of 1 goes down to 0 and is refused. The rate is wrong here as well, so the message
  // also shows that the size is checked first.
  job.width = 1;
  job.fps = 0.0;
  EXPECT_EQ(resolve_dimensions(job).error(), "Export dimensions must be greater than zero.");
  job.width = 2;
  EXPECT_EQ(resolve_dimensions(job).error(), "Export frame rate must be a positive number.");
  job.fps = -1;
  EXPECT_EQ(resolve_dimensions(job).error(), "Export frame rate must be a positive number.");
  // The order matters because graph labels such as [3:a] count the inputs in the order of the
  // command line.
  EXPECT_EQ(concat_input_args({"-i", "a"}, {"-i", "b"}), (std::vector<std::string>{"-i", "a", "-i", "b"}));
}

}  // namespace
}  // namespace tessavolta

namespace tessavolta {
namespace {

// Taking brackets off accepts names with both, one or none, so callers may pass a pad in either
// form, and adding brackets and removing them again gives back the same name.
TEST(PadText, BracketsAreAddedAndTakenOffInOnePlace) {
  const struct {
    const char* written;
    const char* name;
  } cases[] = {{"[vseg0]", "vseg0"}, {"vseg0", "vseg0"}, {"[amixed", "amixed"}, {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(pad_name(c.written), c.name) << c.written;
    EXPECT_EQ(pad_name(pad_ref(c.name)), c.name) << c.name;
  }
  EXPECT_EQ(pad_ref("stem0"), "[stem0]");
}

// The label is given without brackets and the delay of 0 adds no filter, so a stem and a clip in
// the mix differ in just the values passed in.
TEST(AudioText, TheStemAndTheMixShareOneClipChain) {
  AudioParamsInput params;
  params.fade_in_ms = 500;
  params.gain = 0.5;
  const std::string mixed = audio_clip_statement({"[2:a]", 1.0, 4.0, 3.0, params, 0, "aseg0"});
  EXPECT_EQ(mixed,
            "[2:a]atrim=1.000000:4.000000,asetpts=PTS-STARTPTS,afade=t=in:st=0:d=0.500000,volume=0.500000,"
            "aresample=44100,aformat=sample_fmts=s16:channel_layouts=stereo[aseg0]");
  // A gain that isn't a number is written as silence, since "nan" must not reach the filter text.
  params.gain = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(audio_clip_statement({"[0:a]", 0.0, 1.0, 1.0, params, 0, "stem0"}).find(",volume=0.000000,"),
            std::string::npos);
}

}  // namespace
}  // namespace tessavolta
