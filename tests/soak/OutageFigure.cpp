/*
 * Measures how many requests one client makes while its version check keeps failing, by driving
 * the real download and hot-fix singletons in this process against a local server that answers the
 * version address with status 500. The two GameConfigHelper settings are saved first and put back
 * at the end; the persistent path and the reachability stay as set here.
 */
#include "OutageFigure.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "TestHttpServer.h"
#include "core/GameConfigHelper.h"
#include "core/Singleton.h"
#include "host/platform/Application.h"
#include "hotupdate/HotFixModule.h"
#include "hotupdate/PatchFilePath.h"
#include "net/DownloadModule.h"

namespace DzTest {

OutageFigure MeasureOutage(int seconds, const std::string& persistentFolder, int speedUp) {
  using namespace DarozEzud;
  using Clock = std::chrono::steady_clock;
  TestHttpServer server;
  Host::Application::set_persistentDataPath(persistentFolder);
  Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
  const std::string savedUrl = GameConfigHelper::ResServerUrl;
  const bool savedMode = GameConfigHelper::IsHotfixMode;
  GameConfigHelper::ResServerUrl = server.Url("/res");
  GameConfigHelper::IsHotfixMode = true;
  // Faults are set by path, so the server's root is cut off the full address.
  const std::string versionPath = PatchFilePath::ServerVersionUrl().substr(server.Url("").size());
  server.SetFault(versionPath, HttpFault::Status500);

  const auto realStart = Clock::now();
  // With a speed-up of 50, 100 ms of real time count as 5 s, so a 300 s outage ends after about 6
  // s.
  const auto outageTime = [&] { return realStart + (Clock::now() - realStart) * speedUp; };
  DownloadModule& downloads = DownloadModule::Inst();
  downloads.Init({});
  downloads.SetRetrySources(outageTime, {});
  HotFixModule& hotfix = HotFixModule::Inst();
  hotfix.Init({});
  hotfix.StartVersionCheck();
  const auto end = realStart + std::chrono::seconds(seconds);
  while (outageTime() < end) {
    downloads.Update(16);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The clock handed to the download module refers to locals of this function, so the singletons
  // must go before it returns.
  SingletonRegistry::DestroyAll();
  GameConfigHelper::ResServerUrl = savedUrl;
  GameConfigHelper::IsHotfixMode = savedMode;

  OutageFigure figure;
  figure.requests = static_cast<long>(server.Requests().size());
  figure.seconds = seconds;
  figure.perMinute = static_cast<double>(figure.requests) * 60.0 / seconds;
  std::cout << "outage: " << figure.requests << " requests from one device in a " << seconds
            << " s outage = " << figure.perMinute << " requests per device per minute" << std::endl;
  return figure;
}

}  // namespace DzTest
