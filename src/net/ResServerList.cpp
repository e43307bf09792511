/*
 * Maps download URLs between the configured servers and keeps the index of the one in use. The
 * list is rebuilt from the configuration on each call, so an index keeps its meaning only while
 * that configuration stays the same. The index in use is one atomic shared by all downloads, and
 * MoveOn advances it when a server fails.
 */
#include "net/ResServerList.h"

#include <algorithm>
#include <atomic>

#include "core/GameConfigHelper.h"

namespace DarozEzud {

namespace {

std::atomic<std::size_t> gCurrent{0};

std::string_view WithoutTrailingSlash(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return base;
}

}  // namespace

std::vector<std::string> ResServerList::Bases() {
  std::vector<std::string> bases;
  const auto add = [&bases](const std::string& url) {
    const std::string base(WithoutTrailingSlash(url));
    // Compared after trimming, so "host/res/" and "host/res" make one entry.
    if (!base.empty() && std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(base);
  };
  add(GameConfigHelper::ResServerUrl);
  for (const auto& url : GameConfigHelper::ResServerUrls) add(url);
  return bases;
}

std::size_t ResServerList::IndexOf(std::string_view url) {
  const auto bases = Bases();
  std::size_t found = None;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    const std::string& base = bases[i];
    // The character after the base must be a slash: "host/res" matches "host/res/a" and itself,
    // but not "host/res2/a".
    if (!url.starts_with(base) || (url.size() > base.size() && url[base.size()] != '/')) continue;
    if (found == None || base.size() > bases[found].size()) found = i;
  }
  return found;
}

std::string ResServerList::OnServer(std::string_view url, std::size_t index) {
  const std::size_t from = IndexOf(url);
  const auto bases = Bases();
  if (from == None || index >= bases.size() || from == index) return std::string(url);
  // Bases have no trailing slash, so the remainder is empty or starts with one and needs no
  // separator.
  return bases[index] + std::string(url.substr(bases[from].size()));
}

std::string ResServerList::OnServerOf(std::string_view servedUrl, std::string_view url) {
  const std::size_t index = IndexOf(servedUrl);
  return index == None ? std::string(url) : OnServer(url, index);
}

std::size_t ResServerList::Current() {
  const std::size_t count = Bases().size();
  const std::size_t current = gCurrent.load();
  // The stored index may exceed a list that has become shorter: 3 with two servers gives 1.
  return count == 0 ? 0 : current % count;
}

void ResServerList::UsePrimary() { gCurrent.store(0); }

void ResServerList::MoveOn(std::size_t failed) {
  const std::size_t count = Bases().size();
  if (failed == None || count < 2) return;
  std::size_t expected = gCurrent.load();
  if (expected % count != failed) return;
  // When several downloads report server 0, the first moves the index to 1 and the exchange fails
  // for the others, so no server is skipped.
  gCurrent.compare_exchange_strong(expected, (failed + 1) % count);
}

}  // namespace DarozEzud
