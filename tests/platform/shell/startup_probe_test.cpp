/*
 * Feeds page_phase_lines milestone reports as JSON text and compares the lines it returns, then
 * looks for the page's mark names in the probe script.
 */
#include "platform/shell/startup_probe.h"

#include <gtest/gtest.h>

namespace tessavolta::platform {
namespace {

struct PhaseCase {
  const char* name;
  const char* milestones;
  const char* lines;
};

class PagePhaseLines : public testing::TestWithParam<PhaseCase> {};

TEST_P(PagePhaseLines, PlacesEachPhaseAtTheOriginPlusItsOffset) {
  EXPECT_EQ(page_phase_lines(GetParam().milestones), GetParam().lines);
}

// Origin plus offset is multiplied by 1000: 1000.5 + 10.25 = 1010.75 becomes 1010750. An entry
// with a null or missing offset, or a name that is not a string, is dropped while later entries
// still count. Text without an origin, without phases or that is not JSON gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, PagePhaseLines,
    testing::Values(
        PhaseCase{"InOrder", R"({"origin": 1000.5, "phases": [["page-response", 2], ["page-painted", 10.25]]})",
                  "startup-phase page-response 1002500\nstartup-phase page-painted 1010750\n"},
        PhaseCase{"UnsetMarksLeftOut",
                  R"({"origin": 1000, "phases": [["script-start", null], ["bad"], [3, 4], ["root-rendered", 1]]})",
                  "startup-phase root-rendered 1001000\n"},
        PhaseCase{"NoOrigin", R"({"phases": [["page-painted", 1]]})", ""}, PhaseCase{"NotJson", "not json", ""},
        PhaseCase{"NoPhases", R"({"origin": 5})", ""}),
    [](const testing::TestParamInfo<PhaseCase>& info) { return info.param.name; });

TEST(StartupProbeScript, AsksForEveryMilestoneThePageMarks) {
  std::string_view script = startup_probe_script();
  for (const char* mark : {"tessavolta-script-start", "tessavolta-script-run", "tessavolta-root-rendered"}) {
    EXPECT_NE(script.find(mark), std::string_view::npos) << mark;
  }
}

}  // namespace
}  // namespace tessavolta::platform
