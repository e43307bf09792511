#pragma once
// The resource servers a device may download from: the configured ResServerUrl first, then the
// fallbacks of ResServerUrls in their order. Every download whose URL lies below one of them goes to
// the server in use; a connection failure or a 5xx answer from that server moves the next attempt of
// every such download to the next server, round the list. URLs below none of them are left alone.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace DarozEzud {

class ResServerList {
 public:
  static constexpr std::size_t None = static_cast<std::size_t>(-1);

  // The configured servers' base URLs, primary first, without empty or repeated entries.
  static std::vector<std::string> Bases();
  // The server `url` lies below (the longest base that is a prefix of it ending at a path boundary),
  // or None.
  static std::size_t IndexOf(std::string_view url);
  // `url` moved from its server onto server `index`; unchanged when it lies below none or `index` is
  // past the list.
  static std::string OnServer(std::string_view url, std::size_t index);
  // `url` moved onto the server that `servedUrl` lies below.
  static std::string OnServerOf(std::string_view servedUrl, std::string_view url);
  // The server in use now.
  static std::size_t Current();
  // The primary server is in use again (the download module starts there).
  static void UsePrimary();
  // A download from server `failed` met a connection failure or a 5xx: unless another download moved
  // on already, the next server becomes the one in use.
  static void MoveOn(std::size_t failed);
};

}  // namespace DarozEzud
