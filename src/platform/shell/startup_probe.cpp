/*
 * Asks the loaded page again and again for its milestones until it has them, then prints them with
 * the time of the first render and calls the closing function. One question is open at a time: an
 * answer without text arms a timer, and the timer asks again.
 */
#include "platform/shell/startup_probe.h"

#include <cstdint>
#include <cstdio>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace tessavolta::platform {

using nlohmann::json;

namespace {

// Takes over the GLib string and frees it; null gives an empty string.
std::string take_string(char* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

}  // namespace

std::string page_phase_lines(std::string_view milestones) {
  // Parses without exceptions: malformed text gives a discarded value, which is not an object.
  json page = json::parse(milestones, nullptr, false);
  if (!page.is_object() || !page.value("origin", json()).is_number()) return {};
  double origin_ms = page["origin"].get<double>();
  std::string out;
  for (const auto& phase : page.value("phases", json::array())) {
    if (!phase.is_array() || phase.size() != 2 || !phase[0].is_string() || !phase[1].is_number()) continue;
    // Milliseconds to microseconds: origin 1000.5 and offset 20.25 give 1020750.
    auto at_us = static_cast<long long>((origin_ms + phase[1].get<double>()) * 1000.0);
    out.append("startup-phase ").append(phase[0].get<std::string>()).append(" ").append(std::to_string(at_us));
    out.append("\n");
  }
  return out;
}

StartupProbe::StartupProbe(const LaunchOptions& options, std::function<WebKitWebView*()> view,
                           std::function<void()> done)
    : options_(options), view_(std::move(view)), done_(std::move(done)) {}

void StartupProbe::page_loaded() {
  if (started_) return;
  started_ = true;
  mark_startup_phase(options_, "page-loaded");
  ask();
}

void StartupProbe::ask() {
  WebKitWebView* view = view_();
  // Asking ends here without a call to done_, as the window is already gone.
  if (!view) return;
  std::string body(startup_probe_script());
  // The pending call keeps a plain pointer to the probe, so the probe has to outlive it.
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 &StartupProbe::on_answer, this);
}

void StartupProbe::on_answer(GObject* source, GAsyncResult* result, void* data) {
  auto* probe = static_cast<StartupProbe*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::string milestones = value && jsc_value_is_string(value) ? take_string(jsc_value_to_string(value)) : "";
  if (value) g_object_unref(value);
  g_clear_error(&error);
  // A page not yet drawn, a script error and a non-text answer are treated alike.
  if (milestones.empty()) {
    g_timeout_add(
        5,
        [](gpointer d) -> gboolean {
          static_cast<StartupProbe*>(d)->ask();
          return G_SOURCE_REMOVE;
        },
        probe);
    return;
  }
  // Taken before the printing, so that the output doesn't delay the measured moment.
  std::int64_t rendered_at = g_get_real_time();
  std::fputs(page_phase_lines(milestones).c_str(), stderr);
  std::printf("first-render-realtime-us %lld\n", static_cast<long long>(rendered_at));
  std::fflush(stdout);
  probe->done_();
}

}  // namespace tessavolta::platform
