#pragma once
// The three shared states registered at start-up; they live until exit.
#include <mutex>
#include <string>
#include <vector>

#include "imaging/watch_state.h"
#include "stores/recent_item.h"

namespace pelura {

struct RecentMenuState {
  std::mutex mutex;
  std::vector<RecentItem> items;
};

struct MenuLanguageState {
  std::mutex mutex;
  std::string language = "zh-CN";
};

struct AppState {
  WatchState watch;
  RecentMenuState recent_menu;
  MenuLanguageState menu_language;
};

}  // namespace pelura
