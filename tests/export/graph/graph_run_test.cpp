// Every shape of graph the builders make, run through the real ffmpeg on
// small generated media, with its output measured.

#include <gtest/gtest.h>

#include "export/graph/filtergraph.h"
#include "export/request/audio_presence.h"
#include "export/tool/encode.h"
#include "support/media.h"

namespace tessavolta {
namespace {

namespace t = tessavolta::testing;

// Builds filter graphs from small hand-made timelines, has ffmpeg render them, and checks the
// measured output: frame counts, grey levels, picture edges, silences and peak volume. Segments
// and assets go through an input builder, which gives ffmpeg arguments, statements and labels; a
// chain builder then joins the labels into one pad, and the joined statements become the plan that
// is rendered. Expected values follow from the timeline in milliseconds, 25 frames a second (40 ms
// a frame) and a 320 x 180 canvas. Files live in a temporary directory belonging to the one test.
constexpr double kFps = 25.0;
const OutputDimensions kDims{kFps, 320, 180};

// A width or height of 0 means not given and leaves the field as ExportAssetInput sets it up. The
// audio tests use this, since they need no picture size.
ExportAssetInput asset(const std::string& id, const std::string& path, const std::string& kind, int w = 0, int h = 0) {
  ExportAssetInput a;
  a.asset_id = id;
  a.path = path;
  a.kind = kind;
  if (w) a.width = w;
  if (h) a.height = h;
  return a;
}

// A clip of the whole asset over [start, end) of the timeline, named after
// the asset: a picture clip or a sound clip alike.
template <typename Segment>
Segment clip_of(const std::string& asset_id, std::uint64_t start, std::uint64_t end) {
  // The clip id equals the asset id, so a timeline that uses one asset twice would hold two clips
  // with the same id. The source start is left alone; a test that trims sets it afterwards.
  Segment s;
  s.clip_id = asset_id;
  s.asset_id = asset_id;
  s.timeline_start_ms = start;
  s.timeline_end_ms = end;
  return s;
}

// Starts as a picture that does not move; tests that want a move, a turn or a crop change the
// transform on the returned segment.
VideoSegmentInput still_segment(const std::string& asset_id, std::uint64_t start, std::uint64_t end) {
  auto s = clip_of<VideoSegmentInput>(asset_id, start, end);
  s.transform.mode = "static";
  return s;
}

AudioSegmentInput audio_segment(const std::string& asset_id, std::uint64_t start, std::uint64_t end) {
  return clip_of<AudioSegmentInput>(asset_id, start, end);
}

// The video half of a single-run plan.
FilterGraphPlan video_plan(const std::vector<VideoSegmentInput>& segments,
                           const std::vector<ExportAssetInput>& assets) {
  auto inputs = build_video_inputs(segments, assets, kDims);
  EXPECT_TRUE(inputs.ok()) << inputs.error();
  std::vector<std::string> statements = inputs->statements;
  // The chain adds its joining statements to this local copy, so the graph text may be put
  // together only after this call. Joined earlier, it would lack the statements that produce the
  // pad returned here.
  auto pad = build_video_chain(statements, segments, inputs->labels, kFps);
  return {inputs->input_args, join_statements(statements), pad.value(), std::nullopt};
}

FilterGraphPlan audio_plan(const std::vector<AudioSegmentInput>& segments, const std::vector<ExportAssetInput>& assets,
                           std::uint64_t total_ms, double master_gain = 1.0, const std::set<std::string>& silent = {}) {
  // The 0 is the number of the first audio input: this plan has no video inputs before it. The ids
  // in `silent` name assets whose files hold no sound stream.
  auto inputs = build_audio_inputs(segments, assets, 0, silent);
  EXPECT_TRUE(inputs.ok()) << inputs.error();
  std::vector<std::string> statements = inputs->statements;
  auto pad = build_audio_chain(statements, inputs->labels, total_ms, master_gain);
  return {inputs->input_args, join_statements(statements), std::nullopt, pad.value()};
}

// Renders `seconds` of the plan, which the tests set to the length of their timeline. It returns
// void because ASSERT_TRUE needs that; on failure the graph is printed beside ffmpeg's own
// message, as the message alone rarely shows which statement is at fault.
void run(const FilterGraphPlan& plan, double seconds, const std::string& out) {
  const ProcessOutput r =
      t::render(plan.input_args, plan.graph, plan.video_label, plan.audio_label, kFps, seconds, out);
  ASSERT_TRUE(r.status.success()) << r.err << "\n" << plan.graph;
}

TEST(GraphRun, VideoClipIsTrimmedAndHeld) {
  t::TempDir dir;
  const std::string clip = dir.file("clip.mp4");
  t::make_video(clip, 320, 180, 1.0, kFps, "");
  ExportAssetInput v = asset("v", clip, "video", 320, 180);
  v.duration_ms = 1000;
  VideoSegmentInput s = still_segment("v", 0, 2000);
  s.source_start_ms = 200;  // 800 ms of picture, then the last frame held for 1200 ms
  const std::string out = dir.file("out.mkv");
  run(video_plan({s}, {v}), 2.0, out);
  const t::VideoFacts facts = t::probe_video(out);
  // 2000 ms at 40 ms a frame is 50 frames. The source has 1000 - 200 = 800 ms left, so frames 0 to
  // 19 play and the 30 from 20 to 49 are held.
  EXPECT_EQ(facts.frames, 50);
  EXPECT_EQ(facts.width, 320);
  EXPECT_EQ(facts.height, 180);
  const t::GrayFrames f = t::read_gray_frames(out, 320, 180);
  ASSERT_EQ(f.frames.size(), 50u);
  EXPECT_NE(f.frames[5], f.frames[15]);   // the clip plays
  EXPECT_EQ(f.frames[20], f.frames[49]);  // then holds its last frame
  // Frame 19 is the last one played, so it must still differ from frame 18. Equal frames here
  // would mean that the hold began too early.
  EXPECT_NE(f.frames[18], f.frames[19]);
}

TEST(GraphRun, TurnedVideoFillsTheCanvas) {
  t::TempDir dir;
  // A portrait clip stored as 180 x 320, shown turned a quarter: it then fills 320 x 180.
  const std::string clip = dir.file("portrait.mp4");
  t::make_video(clip, 180, 320, 0.4, kFps, "");
  VideoSegmentInput s = still_segment("v", 0, 400);
  s.transform.rotation_degrees = 90;
  const std::string out = dir.file("out.mkv");
  run(video_plan({s}, {asset("v", clip, "video", 180, 320)}), 0.4, out);
  EXPECT_EQ(t::probe_video(out).frames, 10);
  const std::vector<t::Box> boxes = t::cropdetect(out, 0.05);
  ASSERT_FALSE(boxes.empty());
  // Box edges are inclusive, so a full canvas runs from 0 to 319 and from 0 to 179. One pixel of
  // slack is left at each edge for scaling and coding.
  EXPECT_LE(boxes[0].x0, 1);
  EXPECT_GE(boxes[0].x1, 318);
  EXPECT_LE(boxes[0].y0, 1);
  EXPECT_GE(boxes[0].y1, 178);
}

// Three flat stills joined by a dissolve and a wipe, and a cut.
class Chain : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      paths_[i] = dir_.file("still" + std::to_string(i) + ".png");
      t::make_still(paths_[i], 320, 180, {t::grey(kLevels[i])});
      assets_.push_back(asset("s" + std::to_string(i), paths_[i], "image", 320, 180));
    }
  }
  // The levels lie 90 apart, so a mean within 3 of one of them tells which still is on screen, and
  // an even mix of the first two, 85, cannot be taken for either.
  static constexpr int kLevels[3] = {40, 130, 220};
  t::TempDir dir_;
  std::string paths_[3];
  std::vector<ExportAssetInput> assets_;
};

TEST_F(Chain, DissolveAndWipe) {
  // Each clip starts 200 ms before the one ahead of it ends, and the transitions below last just
  // as long. The overlaps shorten the whole: three clips of 1000 ms less two overlaps of 200 ms
  // give 2600 ms, or 65 frames.
  std::vector<VideoSegmentInput> segs{still_segment("s0", 0, 1000), still_segment("s1", 800, 1800),
                                      still_segment("s2", 1600, 2600)};
  segs[0].transition_out = ImageTransitionOutInput{"dissolve", 200};
  segs[1].transition_out = ImageTransitionOutInput{"wipe", 200};
  const std::string out = dir_.file("out.mkv");
  run(video_plan(segs, assets_), 2.6, out);
  const t::VideoFacts facts = t::probe_video(out);
  EXPECT_EQ(facts.frames, 65);
  EXPECT_EQ(facts.width, 320);
  const t::GrayFrames f = t::read_gray_frames(out, 320, 180);
  ASSERT_EQ(f.frames.size(), 65u);
  // Columns are inclusive and all 180 rows count. Frame 22 is at 0.88 s, two frames into a
  // dissolve of five, so its mix may lie somewhat off the even 85; hence the wide tolerance of 12
  // there.
  auto mean = [&f](std::size_t n, int x0 = 0, int x1 = 319) { return t::mean_luma(f, n, x0, 0, x1, 179); };
  EXPECT_NEAR(mean(10), 40, 3);
  EXPECT_NEAR(mean(30), 130, 3);
  EXPECT_NEAR(mean(60), 220, 3);
  // Half way through the dissolve (0.8 s to 1.0 s) the two pictures are mixed.
  EXPECT_NEAR(mean(22), 85, 12);
  // Half way through the wipe (1.6 s to 1.8 s) one side shows each picture.
  const double left = mean(42, 0, 100);
  // Frame 42 is at 1.68 s, two fifths of the way through the wipe, so the edge is near column 128
  // or 192, depending on its direction. Columns 101 to 219 are left out to keep clear of it.
  const double right = mean(42, 220, 319);
  // Either direction of the wipe is accepted, but each side must show one picture unmixed, which a
  // dissolve would fail.
  EXPECT_TRUE((std::abs(left - 130) < 5 && std::abs(right - 220) < 5) ||
              (std::abs(left - 220) < 5 && std::abs(right - 130) < 5))
      << left << " " << right;
}

TEST_F(Chain, Cut) {
  std::vector<VideoSegmentInput> segs{still_segment("s0", 0, 1000), still_segment("s2", 1000, 1600)};
  // The clips do not overlap, and a cut has no length, so the 400 ms must change nothing: still 40
  // frames, with frame 24 wholly the first picture and frame 25, at 1.0 s, wholly the next.
  segs[0].transition_out = ImageTransitionOutInput{"cut", 400};
  const std::string out = dir_.file("out.mkv");
  run(video_plan(segs, assets_), 1.6, out);
  EXPECT_EQ(t::probe_video(out).frames, 40);
  const t::GrayFrames f = t::read_gray_frames(out, 320, 180);
  ASSERT_EQ(f.frames.size(), 40u);
  EXPECT_NEAR(t::mean_luma(f, 24, 0, 0, 319, 179), 40, 3);
  EXPECT_NEAR(t::mean_luma(f, 25, 0, 0, 319, 179), 220, 3);
}

TEST_F(Chain, MovesAndMasksJoinAtTheCanvasSize) {
  // Insets and moves keep every segment at the canvas size, so they join.
  std::vector<VideoSegmentInput> segs{still_segment("s0", 0, 600), still_segment("s1", 500, 1100),
                                      still_segment("s2", 1100, 1500)};
  segs[0].transform.crop_enabled = true;
  segs[0].transform.viewport_insets = ViewportInsetsInput{0.25, 0.25, 0, 0};
  segs[0].transition_out = ImageTransitionOutInput{"dissolve", 100};
  // A moving picture between two cropped ones: it blends with the first over 100 ms and meets the
  // third without overlap, so both kinds of join get segments made in different ways.
  segs[1].transform.mode = "kenBurns";
  segs[2].transform.crop_enabled = true;
  segs[2].transform.viewport_insets = ViewportInsetsInput{0, 0, 0.5, 0};
  const std::string out = dir_.file("out.mkv");
  run(video_plan(segs, assets_), 1.5, out);
  // 1500 ms is 37.5 frames, and the half frame counts as a whole one.
  EXPECT_EQ(t::probe_video(out).frames, 38);
  const std::vector<t::Box> boxes = t::cropdetect(out, 0.1);
  // One box for each frame is needed, or the indexes below would not be frame numbers.
  ASSERT_EQ(boxes.size(), 38u);
  // Insets are shares of the canvas: 0.25 of 320 takes 80 columns from each side, leaving 80 to
  // 239. Frame 2 is at 80 ms, well before the blend at 500 ms.
  EXPECT_EQ(boxes[2].x0, 80);
  EXPECT_EQ(boxes[2].x1, 239);
  // The third inset is the top one: 0.5 of 180 hides rows 0 to 89. Frame 37, the last, shows only
  // the third clip.
  EXPECT_EQ(boxes[37].y0, 90);
  EXPECT_EQ(boxes[37].y1, 179);
}

TEST(GraphRun, StillWithPercentInItsNameIsThatFile) {
  t::TempDir dir;
  // ffmpeg's image reader takes %d in a name as a number pattern. With both files there, a wrong
  // reading would render without an error, so only the grey level, 200 or 30, tells which was
  // opened.
  t::make_still(dir.file("frame%d.png"), 320, 180, {t::grey(200)});
  t::make_still(dir.file("frame1.png"), 320, 180, {t::grey(30)});  // what a sequence pattern would read
  const std::string out = dir.file("out.mkv");
  run(video_plan({still_segment("p", 0, 200)}, {asset("p", dir.file("frame%d.png"), "image", 320, 180)}), 0.2, out);
  const t::GrayFrames f = t::read_gray_frames(out, 320, 180);
  ASSERT_EQ(f.frames.size(), 5u);
  EXPECT_NEAR(t::mean_luma(f, 0, 0, 0, 319, 179), 200, 3);
}

// --- audio ---------------------------------------------------------------

TEST(GraphRun, DelaysAndFadesInTheMix) {
  t::TempDir dir;
  t::make_tone(dir.file("a.wav"), 2.0, "stereo");
  t::make_tone(dir.file("b.wav"), 2.0, "mono", 660);
  AudioSegmentInput a = audio_segment("a", 0, 1000);
  a.audio_params.fade_out_ms = 500;
  AudioSegmentInput b = audio_segment("b", 1500, 2500);
  b.audio_params.fade_in_ms = 400;
  const std::string out = dir.file("mix.wav");
  run(audio_plan({a, b}, {asset("a", dir.file("a.wav"), "song"), asset("b", dir.file("b.wav"), "song")}, 3000), 3.0,
      out);
  // Two gaps are expected: 1.0 to 1.5 s between the clips, and 2.5 s to the end at 3.0 s. Both
  // tones last 2 s, so the gaps also show that each is stopped after its clip's 1000 ms.
  const std::vector<t::Silence> quiet = t::silences(out, -60, 0.2);
  ASSERT_EQ(quiet.size(), 2u);
  EXPECT_NEAR(quiet[0].start, 1.0, 0.03);
  EXPECT_NEAR(quiet[0].end, 1.5, 0.03);
  EXPECT_NEAR(quiet[1].start, 2.5, 0.03);
  // Fades: quiet at their far ends, full in their middle.
  EXPECT_LT(t::volume(out, 0.9, 0.1).max_db, t::volume(out, 0.1, 0.3).max_db - 12);
  // The first 50 ms of a straight 400 ms fade reach at most one eighth of full level, about 18 dB
  // down, so a margin of 12 dB holds. The window from 2.0 s lies past the fade's end at 1.9 s.
  EXPECT_LT(t::volume(out, 1.5, 0.05).max_db, t::volume(out, 2.0, 0.3).max_db - 12);
}

TEST(GraphRun, SurroundSourceIsDelayedOnEveryChannel) {
  t::TempDir dir;
  t::make_tone(dir.file("surround.wav"), 1.0, "5.1");
  const std::string out = dir.file("out.wav");
  // ffmpeg can delay channels one by one. Were only the first two of the six delayed, the others
  // would be heard at once and the silence would not last from 0 to 1.0 s.
  run(audio_plan({audio_segment("s", 1000, 2000)}, {asset("s", dir.file("surround.wav"), "song")}, 2000), 2.0, out);
  const std::vector<t::Silence> quiet = t::silences(out, -60, 0.1);
  ASSERT_FALSE(quiet.empty());
  EXPECT_NEAR(quiet[0].start, 0.0, 0.01);
  EXPECT_NEAR(quiet[0].end, 1.0, 0.02);
  EXPECT_GT(t::volume(out, 1.2, 0.5).max_db, -30);  // heard once it starts
}

TEST(GraphRun, MasterGainLowersTheMix) {
  t::TempDir dir;
  t::make_tone(dir.file("a.wav"), 1.0, "stereo");
  const std::vector<ExportAssetInput> assets{asset("a", dir.file("a.wav"), "song")};
  run(audio_plan({audio_segment("a", 0, 1000)}, assets, 1000, 1.0), 1.0, dir.file("full.wav"));
  run(audio_plan({audio_segment("a", 0, 1000)}, assets, 1000, 0.5), 1.0, dir.file("half.wav"));
  // The gain is a factor on the amplitude, so half is 20 * log10(2) = 6.02 dB lower. Comparing two
  // renders keeps the tone's own level out of the check.
  EXPECT_NEAR(t::volume(dir.file("full.wav"), 0, 1).max_db - t::volume(dir.file("half.wav"), 0, 1).max_db, 6.02, 0.3);
}

TEST(GraphRun, VideoWithoutSoundGivesSilence) {
  t::TempDir dir;
  const std::string silent = dir.file("silent.mp4");
  const std::string loud = dir.file("loud.mp4");
  t::make_video(silent, 160, 90, 1.0, kFps, "");
  t::make_video(loud, 160, 90, 1.0, kFps, "stereo");
  const std::vector<ExportAssetInput> assets{asset("v", silent, "video"), asset("w", loud, "video")};
  const std::vector<AudioSegmentInput> segs{audio_segment("v", 0, 1000), audio_segment("w", 1000, 2000)};

  EXPECT_EQ(file_has_audio_stream("ffprobe", silent), false);
  EXPECT_EQ(file_has_audio_stream("ffprobe", loud), true);
  // The answer has three states: a file that cannot be probed gives no value, which is not the
  // same as a file known to have no sound.
  EXPECT_EQ(file_has_audio_stream("ffprobe", dir.file("missing.mp4")), std::nullopt);
  const std::set<std::string> without = find_assets_without_audio(segs, assets, "ffprobe");
  EXPECT_EQ(without, (std::set<std::string>{"v"}));

  const std::string out = dir.file("out.wav");
  // Passing the found ids on lets the graph fill that clip's time with silence. Reading a sound
  // stream the file does not have would make ffmpeg fail.
  run(audio_plan(segs, assets, 2000, 1.0, without), 2.0, out);
  const std::vector<t::Silence> quiet = t::silences(out, -60, 0.2);
  ASSERT_FALSE(quiet.empty());
  EXPECT_NEAR(quiet[0].start, 0.0, 0.01);
  EXPECT_NEAR(quiet[0].end, 1.0, 0.05);
}

TEST(GraphRun, MuxedGraphWithEncoderSettings) {
  // A whole single-run graph as the export runs it, into H.264 and AAC.
  t::TempDir dir;
  t::make_still(dir.file("p.png"), 400, 300, {t::grey(150), 200, 150, 30});
  t::make_tone(dir.file("a.wav"), 1.0, "stereo");
  const std::vector<ExportAssetInput> assets{asset("p", dir.file("p.png"), "image", 400, 300),
                                             asset("a", dir.file("a.wav"), "song")};
  VideoSegmentInput v = still_segment("p", 0, 1000);
  v.transform.mode = "kenBurns";
  auto vin = build_video_inputs({v}, assets, kDims);
  // ffmpeg numbers inputs in the order given, and the one still takes number 0, so the audio
  // starts at 1. The size counts arguments, not inputs, and so tells only whether there is a
  // picture input at all.
  auto ain = build_audio_inputs({audio_segment("a", 0, 1000)}, assets, vin->input_args.size() ? 1 : 0);
  std::vector<std::string> statements = vin->statements;
  // Both chains below add to this one list, since a single graph must hold picture and sound; it
  // is joined only once both pads are known.
  statements.insert(statements.end(), ain->statements.begin(), ain->statements.end());
  const std::string vpad = build_video_chain(statements, {v}, vin->labels, kFps).value();
  const std::string apad = build_audio_chain(statements, ain->labels, 1000, 1.0).value();
  // Video inputs must come first, to match the numbers the audio statements were built with.
  std::vector<std::string> args = concat_input_args(vin->input_args, ain->input_args);
  args.insert(args.end(),
              {"-filter_complex", join_statements(statements), "-map", "[" + vpad + "]", "-map", "[" + apad + "]"});
  append_video_encoder_args(args, EncodeProfile::FinalOutput);
  append_output_frame_rate(args, kFps);
  const std::string out = dir.file("out.mp4");
  // Output options apply to the file named after them, so the path has to be the last argument.
  args.insert(args.end(), {"-c:a", "aac", "-movflags", "+faststart", "-t", "1.000000", "-f", "mp4", out});
  const ProcessOutput r = t::run_ffmpeg(args);
  ASSERT_TRUE(r.status.success()) << r.err;
  EXPECT_EQ(t::probe_video(out).frames, 25);
}

TEST(GraphRun, HardwareEncoderIsMissingHere) {
  // Where ffmpeg has no h264_videotoolbox, asking for it keeps its
  // arguments and the run fails cleanly rather than falling back.
  if (t::run_ffmpeg({"-encoders"}).out.find("h264_videotoolbox") != std::string::npos) {
    GTEST_SKIP() << "this ffmpeg has the hardware encoder";
  }
  // The variable is set only while the encoder arguments are made and removed before ffmpeg runs,
  // so that later tests in this process do not ask for the hardware encoder.
  setenv("SLIDESHOW_USE_VIDEOTOOLBOX", "1", 1);
  std::vector<std::string> args{"-f", "lavfi", "-i", "color=s=64x36:d=0.2"};
  append_video_encoder_args(args, EncodeProfile::FinalOutput);
  unsetenv("SLIDESHOW_USE_VIDEOTOOLBOX");
  // The null output writes no file, so no path or container can be the cause of a failure.
  args.insert(args.end(), {"-f", "null", "-"});
  const ProcessOutput r = t::run_ffmpeg(args);
  EXPECT_FALSE(r.status.success());
  // A failure alone could have another cause; the encoder's name in the message ties it to the one
  // asked for.
  EXPECT_NE(r.err.find("h264_videotoolbox"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tessavolta
