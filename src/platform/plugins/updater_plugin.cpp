// The updater plug-in. A check that finds a newer release keeps it as a
// pending update under a resource id; the page downloads and installs it by
// that id, and releases it when it is done with it.

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/plugins/build_settings.h"
#include "platform/plugins/plugin_classes.h"
#include "platform/plugins/relaunch.h"
#include "platform/plugins/updater.h"

namespace tessavolta::platform {
namespace {
using plugin_support::command;

// Test runs (started for automation) may point the updater at their own
// server and key; a normal run always uses the build's settings.
UpdaterSettings settings_for(const PluginHost& host) {
  UpdaterSettings settings;
  settings.endpoint = build_settings::kUpdateEndpoint;
  settings.public_key = build_settings::kUpdatePublicKey;
  settings.platform = build_settings::kUpdatePlatform;
  settings.current_version = build_settings::kAppVersion;
  settings.install_target = running_executable();
  // The environment is read anew on each call, so the check and the later download build their
  // settings separately; an unset variable leaves the build's value in place.
  if (host.automation()) {
    if (const char* endpoint = std::getenv("TESSAVOLTA_TEST_UPDATE_ENDPOINT")) settings.endpoint = endpoint;
    if (const char* key = std::getenv("TESSAVOLTA_TEST_UPDATE_PUBLIC_KEY")) settings.public_key = key;
    if (const char* allow = std::getenv("TESSAVOLTA_TEST_UPDATE_ALLOW_LOOPBACK_HTTP")) {
      // Just the text "1" turns this on; another value, such as "true", leaves it off.
      settings.allow_loopback_http = std::string(allow) == "1";
    }
  }
  return settings;
}

// The offers shared by the three commands, which run on workers, so one mutex guards both the
// counter and the map.
struct PendingUpdates {
  std::mutex mutex;
  // Ids go up and are not reused, so a released id can't come to name a later offer.
  long long next_id = 1;
  std::map<long long, UpdateManifest> offers;

  long long add(UpdateManifest manifest) {
    std::lock_guard lock(mutex);
    long long id = next_id++;
    offers.emplace(id, std::move(manifest));
    return id;
  }
  // Answers a copy, so the lock is held for the lookup alone and a download goes on undisturbed if
  // the page releases the offer meanwhile.
  UpdateManifest find(long long id) {
    std::lock_guard lock(mutex);
    auto found = offers.find(id);
    if (found == offers.end()) throw std::runtime_error("This update is no longer available; check for updates again");
    return found->second;
  }
  void release(long long id) {
    std::lock_guard lock(mutex);
    // Erasing an unknown id does nothing, so a second release passes quietly.
    offers.erase(id);
  }
};

// A number such as 1.0 or a string such as "1" is refused like a missing id.
long long rid_arg(const nlohmann::json& args) {
  auto rid = args.find("rid");
  if (rid == args.end() || !rid->is_number_integer()) throw std::runtime_error("Missing update id \"rid\"");
  return rid->get<long long>();
}

class UpdaterPlugin : public Plugin {
 public:
  std::string name() const override { return "updater"; }

  std::vector<PluginCommand> commands(PluginHost& host) override {
    PluginHost* h = &host;
    // Each handler holds its own share of the offers, so they last as long as a handler does, even
    // past the plug-in object. The host is held by plain pointer and must outlive the handlers.
    auto pending = pending_;
    const RunOn w = RunOn::Worker;
    return {
        command("updater:check", w,
                [h, pending](CommandCall&) -> nlohmann::json {
                  UpdaterSettings settings = settings_for(*h);
                  auto offer = check_for_update(settings);
                  if (!offer) return nullptr;
                  nlohmann::json answer = {{"version", offer->version},
                                           {"currentVersion", settings.current_version},
                                           {"date", offer->date ? nlohmann::json(*offer->date) : nlohmann::json()},
                                           {"body", offer->notes}};
                  // Comes last, because the move empties the manifest that the fields above are
                  // copied from.
                  answer["rid"] = pending->add(std::move(*offer));
                  return answer;
                }),
        command("updater:download_and_install", w,
                [h, pending](CommandCall& c) {
                  // The offer stays pending after success or failure, so the page can try again
                  // with the same id until it closes it.
                  UpdateManifest offer = pending->find(rid_arg(c.args));
                  std::shared_ptr<ProgressChannel> channel;
                  // Progress is optional: without "onEvent", or without a way to open a channel,
                  // the download still runs and its events are dropped.
                  if (auto value = c.args.find("onEvent"); value != c.args.end() && c.open_channel) {
                    channel = c.open_channel(*value);
                  }
                  download_and_install(settings_for(*h), offer, [channel](const nlohmann::json& event) {
                    if (channel) channel->send(event);
                  });
                  return nlohmann::json();
                }),
        // The one kind of platform resource the page holds: a pending update.
        command("resources:close", w,
                [pending](CommandCall& c) {
                  pending->release(rid_arg(c.args));
                  return nlohmann::json();
                }),
    };
  }

 private:
  std::shared_ptr<PendingUpdates> pending_ = std::make_shared<PendingUpdates>();
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace tessavolta::platform
