/*
 * Tests the decoding of an export request from JSON, which yields either a filled RunExportRequest
 * or a RequestDecodeError with the path of the refused field. The structured cases start from one
 * valid request, minimal_request, and change it before decoding. Rows of kEdits pair such a change
 * with the field path expected in the error, or with nullptr when the request must still decode,
 * and a parameterised test runs them. Separate tests read decoded values back and check the
 * default gain, the wording of a refused number and text that is not JSON.
 */
#include "export/request/request.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessavolta {
namespace {

using json = nlohmann::json;

// Parses a fresh document on each call, so a test may edit its own freely. It has no job width, no
// masterGain and no transform fit, and the checks for empty or default values rely on those gaps.
json minimal_request() {
  return json::parse(R"({
    "job": {"kind": "muxed", "outputPath": "/tmp/out.mp4",
      "ir": {"totalDurationMs": 10000, "canvas": {"width": 1920, "height": 1080, "fps": 30},
        "videoSegments": [{"clipId": "c1", "assetId": "a1", "timelineStartMs": 0, "timelineEndMs": 5000,
          "transform": {"mode": "kenBurns",
            "kenBurns": {"from": {"scale": 1, "panX": 0.5, "panY": 0.5},
                         "to": {"scale": 1.1, "panX": 0.5, "panY": 0.5}, "easing": "linear", "direction": "left"},
            "rotationDegrees": -270, "cropEnabled": true,
            "viewportInsets": {"left": 0.1, "right": 0.1, "top": 0, "bottom": 0}},
          "transitionOut": {"type": "dissolve", "durationMs": 500}}],
        "audioSegments": [{"clipId": "s1", "assetId": "a2", "timelineStartMs": 0, "timelineEndMs": 10000,
          "audioParams": {"fadeInMs": 1000, "fadeOutMs": 0, "gain": 0.5}, "source": "song",
          "transitionOut": {"type": "fade", "durationMs": 300}}]}},
    "assets": [{"assetId": "a1", "path": "/m/p.jpg", "kind": "image", "width": 4000, "height": 3000,
                "orientation": 6},
               {"assetId": "a2", "path": "/m/s.mp3", "kind": "song", "durationMs": 180000, "rotation": -90}]
  })");
}

// Returns a reference into d, so d must outlive it: keep the decode in a named variable or finish
// with the result in the same expression. On an error the message is recorded first, since
// std::get then throws std::bad_variant_access and ends the test.
const RunExportRequest& ok(const RequestDecode& d) {
  if (auto* e = std::get_if<RequestDecodeError>(&d)) ADD_FAILURE() << e->message;
  return std::get<RunExportRequest>(d);
}

TEST(RequestReader, DecodesEveryRecord) {
  const RequestDecode d = decode_run_export_request(minimal_request());
  const RunExportRequest& r = ok(d);
  EXPECT_EQ(r.job.kind, "muxed");
  // The job has no width, and the field stays empty rather than becoming 0.
  EXPECT_FALSE(r.job.width);
  EXPECT_EQ(r.job.ir.canvas.width, 1920u);
  EXPECT_DOUBLE_EQ(r.job.ir.canvas.fps, 30.0);
  // masterGain is missing from the request, so this is the default.
  EXPECT_DOUBLE_EQ(r.job.ir.master_gain, 1.0);
  const VideoSegmentInput& v = r.job.ir.video_segments.at(0);
  // The angle arrives as written: -270 is not turned into 90.
  EXPECT_EQ(v.transform.rotation_degrees, -270);
  // ASSERT rather than EXPECT, because the next line dereferences the value.
  ASSERT_TRUE(v.transform.ken_burns);
  EXPECT_DOUBLE_EQ(v.transform.ken_burns->to.scale, 1.1);
  EXPECT_EQ(v.transform.crop_enabled, true);
  EXPECT_DOUBLE_EQ(v.transform.viewport_insets->left, 0.1);
  EXPECT_EQ(v.transition_out->type, "dissolve");
  const AudioSegmentInput& a = r.job.ir.audio_segments.at(0);
  EXPECT_EQ(a.audio_params.fade_in_ms, 1000u);
  EXPECT_EQ(a.audio_params.gain, 0.5);
  EXPECT_EQ(a.transition_out->type, "fade");
  EXPECT_EQ(r.assets.at(1).rotation, -90);
  EXPECT_EQ(r.assets.at(1).duration_ms, 180000u);
  EXPECT_EQ(r.assets.at(0).orientation, 6);
  EXPECT_FALSE(r.assets.at(1).orientation.has_value());
}

struct Edit {
  const char* name;
  // Changes a fresh valid request in place. It may also replace the whole document, as the
  // request_not_object row does.
  std::function<void(json&)> edit;
  const char* failing_field;  // nullptr: the request still decodes
  // Without this, googletest would print a failing parameter as raw bytes.
  friend void PrintTo(const Edit& e, std::ostream* os) { *os << e.name; }
};

// Returns a reference, so an edit made through it changes r itself.
json& vseg(json& r) { return r["job"]["ir"]["videoSegments"][0]; }

class RequestReaderCases : public ::testing::TestWithParam<Edit> {};

TEST_P(RequestReaderCases, AcceptsOrNamesTheField) {
  json request = minimal_request();
  GetParam().edit(request);
  const RequestDecode d = decode_run_export_request(request);
  if (!GetParam().failing_field) {
    // std::get would throw for a request that decoded, but googletest evaluates the streamed part
    // only when the expectation fails.
    EXPECT_TRUE(std::holds_alternative<RunExportRequest>(d)) << std::get<RequestDecodeError>(d).message;
    return;
  }
  ASSERT_TRUE(std::holds_alternative<RequestDecodeError>(d));
  const auto& e = std::get<RequestDecodeError>(d);
  EXPECT_EQ(e.field, GetParam().failing_field);
  // rfind with position 0 is a starts-with test. The end of the message is left open here; its
  // form for refused numbers has its own test below.
  EXPECT_EQ(e.message.rfind("Invalid export request: " + e.field + " must be ", 0), 0u) << e.message;
}

// The number rows sit at the edges of the types. 4294967296 is one more than a 32-bit unsigned
// width can hold, 2147483648 and -2147483649 are one step outside a signed 32-bit rotation, and
// 18446744073709551616 is one past the largest 64-bit durationMs. A width written with a point or
// an exponent is refused even when its value is whole, as with 2.0. Null is accepted for
// transitionOut, static, viewportInsets, cropEnabled and fit, but refused for masterGain,
// videoSegments and kind.
const Edit kEdits[] = {
    {"width_whole", [](json& r) { r["job"]["width"] = 1920; }, nullptr},
    {"width_fraction", [](json& r) { r["job"]["width"] = 1920.5; }, "request.job.width"},
    {"width_written_as_float", [](json& r) { r["job"]["width"] = json::parse("2.0"); }, "request.job.width"},
    {"width_exponent", [](json& r) { r["job"]["width"] = json::parse("2e3"); }, "request.job.width"},
    {"width_negative", [](json& r) { r["job"]["width"] = -1; }, "request.job.width"},
    {"width_too_large", [](json& r) { r["job"]["width"] = 4294967296ull; }, "request.job.width"},
    {"rotation_negative", [](json& r) { r["assets"][0]["rotation"] = -90; }, nullptr},
    {"rotation_too_large", [](json& r) { r["assets"][0]["rotation"] = 2147483648ull; }, "request.assets[0].rotation"},
    {"rotation_too_small", [](json& r) { r["assets"][0]["rotation"] = -2147483649ll; }, "request.assets[0].rotation"},
    {"start_negative", [](json& r) { vseg(r)["timelineStartMs"] = -1; },
     "request.job.ir.videoSegments[0].timelineStartMs"},
    {"start_fraction", [](json& r) { vseg(r)["timelineStartMs"] = 2.5; },
     "request.job.ir.videoSegments[0].timelineStartMs"},
    {"duration_beyond_u64", [](json& r) { r["assets"][1]["durationMs"] = json::parse("18446744073709551616"); },
     "request.assets[1].durationMs"},
    {"duration_u64_max", [](json& r) { r["assets"][1]["durationMs"] = 18446744073709551615ull; }, nullptr},
    {"master_gain_null", [](json& r) { r["job"]["ir"]["masterGain"] = nullptr; }, "request.job.ir.masterGain"},
    {"master_gain_above_one", [](json& r) { r["job"]["ir"]["masterGain"] = 1.5; }, nullptr},
    {"master_gain_text", [](json& r) { r["job"]["ir"]["masterGain"] = "1"; }, "request.job.ir.masterGain"},
    {"transition_null", [](json& r) { vseg(r)["transitionOut"] = nullptr; }, nullptr},
    {"transition_text", [](json& r) { vseg(r)["transitionOut"] = "cut"; },
     "request.job.ir.videoSegments[0].transitionOut"},
    {"static_null", [](json& r) { vseg(r)["transform"]["static"] = nullptr; }, nullptr},
    {"static_text", [](json& r) { vseg(r)["transform"]["static"] = "x"; },
     "request.job.ir.videoSegments[0].transform.static"},
    {"ken_burns_text", [](json& r) { vseg(r)["transform"]["kenBurns"] = "x"; },
     "request.job.ir.videoSegments[0].transform.kenBurns"},
    {"insets_null", [](json& r) { vseg(r)["transform"]["viewportInsets"] = nullptr; }, nullptr},
    {"insets_text", [](json& r) { vseg(r)["transform"]["viewportInsets"] = "x"; },
     "request.job.ir.videoSegments[0].transform.viewportInsets"},
    {"crop_null", [](json& r) { vseg(r)["transform"]["cropEnabled"] = nullptr; }, nullptr},
    {"crop_text", [](json& r) { vseg(r)["transform"]["cropEnabled"] = "true"; },
     "request.job.ir.videoSegments[0].transform.cropEnabled"},
    {"fit_any_text", [](json& r) { vseg(r)["transform"]["fit"] = "stretch"; }, nullptr},
    {"fit_null", [](json& r) { vseg(r)["transform"]["fit"] = nullptr; }, nullptr},
    {"video_segments_null", [](json& r) { r["job"]["ir"]["videoSegments"] = nullptr; }, "request.job.ir.videoSegments"},
    {"video_segments_empty", [](json& r) { r["job"]["ir"]["videoSegments"] = json::array(); }, nullptr},
    {"video_segments_object", [](json& r) { r["job"]["ir"]["videoSegments"] = json::object(); },
     "request.job.ir.videoSegments"},
    {"required_key_missing", [](json& r) { r["job"].erase("outputPath"); }, "request.job.outputPath"},
    {"required_key_null", [](json& r) { r["job"]["kind"] = nullptr; }, "request.job.kind"},
    {"deep_required_missing", [](json& r) { vseg(r)["transform"]["kenBurns"]["from"].erase("panY"); },
     "request.job.ir.videoSegments[0].transform.kenBurns.from.panY"},
    {"unknown_keys_skipped",
     [](json& r) {
       // Unknown keys at three depths: the request itself, a record deep in a segment, and the
       // canvas.
       r["extra"] = 1;
       vseg(r)["transform"]["kenBurns"]["zoomMotion"] = "in";
       r["job"]["ir"]["canvas"]["dpi"] = "x";
     },
     nullptr},
    {"key_case_counts",
     [](json& r) {
       // The copy must come before the erase: afterwards operator[] would insert a null under the
       // old key, and the row would test a null instead of a missing key.
       r["job"]["OutputPath"] = r["job"]["outputPath"];
       r["job"].erase("outputPath");
     },
     "request.job.outputPath"},
    // A record comes only as an object: an array in its place is refused
    // where it stands.
    {"canvas_array",
     [](json& r) {
       // These are the canvas's own width, height and fps, so only the shape of the container is
       // wrong.
       r["job"]["ir"]["canvas"] = json::array({1920, 1080, 30});
     },
     "request.job.ir.canvas"},
    {"text_wrong_type", [](json& r) { r["assets"][0]["path"] = 7; }, "request.assets[0].path"},
    {"fps_whole_number", [](json& r) { r["job"]["fps"] = 25; }, nullptr},
    {"request_not_object", [](json& r) { r = json::array({1}); }, "request"},
};

// The row's name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique in the table.
INSTANTIATE_TEST_SUITE_P(Rules, RequestReaderCases, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RequestReader, MasterGainMayBeOmittedButNotNull) {
  json request = minimal_request();
  // minimal_request has no masterGain, so this erase changes nothing now; it keeps the test valid
  // should one be added there.
  request["job"]["ir"].erase("masterGain");
  // The decoder's temporary lives until the end of this full expression, so reading through the
  // returned reference is valid.
  EXPECT_DOUBLE_EQ(ok(decode_run_export_request(request)).job.ir.master_gain, 1.0);

  request["job"]["ir"]["masterGain"] = 0.25;
  EXPECT_DOUBLE_EQ(ok(decode_run_export_request(request)).job.ir.master_gain, 0.25);

  request["job"]["ir"]["masterGain"] = nullptr;
  EXPECT_TRUE(std::holds_alternative<RequestDecodeError>(decode_run_export_request(request)));
}

TEST(RequestReader, TheRefusedNumberIsShownAsAPersonWritesIt) {
  struct Case {
    const char* name;
    json value;
    const char* shown;
  };
  // A width must be a whole number, so these floating-point values are refused, 2.0 included. The
  // message has to keep the point in 2.0 and to write 1e300 without the plus sign that the JSON
  // library's own dump puts in the exponent.
  const Case cases[] = {
      {"huge", json::parse("1e300"), ", got 1e300"},
      {"fraction", json::parse("29.97"), ", got 29.97"},
      {"whole_written_as_float", json::parse("2.0"), ", got 2.0"},
      {"tiny", json::parse("1.5e-300"), ", got 1.5e-300"},
  };
  for (const Case& c : cases) {
    json request = minimal_request();
    request["job"]["width"] = c.value;
    const RequestDecode d = decode_run_export_request(request);
    // A failed ASSERT leaves the test, so the cases after it do not run.
    ASSERT_TRUE(std::holds_alternative<RequestDecodeError>(d)) << c.name;
    const std::string& message = std::get<RequestDecodeError>(d).message;
    EXPECT_TRUE(message.ends_with(c.shown)) << c.name << ": " << message;
  }
}

TEST(RequestReader, TextThatIsNotJsonIsRefused) {
  // The text stops after a key, before its value. With no document to point into, the error names
  // the root, as it does for a request that is not an object.
  const RequestDecode d = decode_run_export_request_text("{\"job\":");
  ASSERT_TRUE(std::holds_alternative<RequestDecodeError>(d));
  EXPECT_EQ(std::get<RequestDecodeError>(d).field, "request");
}

TEST(RequestReader, FitDoesNotChangeTheDecodedRequest) {
  json a = minimal_request();
  json b = minimal_request();
  b["job"]["ir"]["videoSegments"][0]["transform"]["fit"] = "cover";
  // auto copies the request out of the decoder's temporary; a reference would dangle after this
  // statement.
  const auto ra = ok(decode_run_export_request(a));
  const auto rb = ok(decode_run_export_request(b));
  // The mode stays kenBurns in both, while fit is carried through as text and is empty when
  // absent.
  EXPECT_EQ(ra.job.ir.video_segments[0].transform.mode, rb.job.ir.video_segments[0].transform.mode);
  EXPECT_FALSE(ra.job.ir.video_segments[0].transform.fit);
  EXPECT_EQ(rb.job.ir.video_segments[0].transform.fit, "cover");
}

}  // namespace
}  // namespace tessavolta
