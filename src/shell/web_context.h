#pragma once
// The web engine's set-up in one place: the context all windows' views share
// (website data, cache model, the web process's extension, our scheme) and the
// settings each new view gets.
#include <webkit2/webkit2.h>

#include <filesystem>

namespace pelura::shell {

// Sets what engine_environment() chooses for this machine; called before any
// thread starts, as the engine's processes inherit the environment.
void prepare_web_engine_environment(bool automation);

class WebContext {
 public:
  // `website_data_dir` empty: website data kept in memory only. With
  // `automation` the views are marked as driven by a WebDriver session.
  // Requests of our scheme go to `on_request` with `data`.
  WebContext(const std::filesystem::path& website_data_dir, bool automation, WebKitURISchemeRequestCallback on_request,
             gpointer data);
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* context() const { return context_; }

  // A view of this context showing what `content` injects, with our settings.
  WebKitWebView* new_web_view(WebKitUserContentManager* content) const;

 private:
  // Both live as long as the process, like the windows.
  WebKitWebsiteDataManager* data_manager_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  bool automation_ = false;
};

}  // namespace pelura::shell
