#include "util/MD5Utility.h"

#include <span>

#include "diagnostics/Log.h"
#include "util/AtomicFile.h"
#include "util/FileStream.h"
#include "util/Md5Digest.h"

namespace DarozEzud {
namespace {

std::string Digest(const std::string& filePath) {
  FileStream stream(filePath, FileMode::Open, FileAccess::Read, FileShare::Read);
  Md5Digest digest;
  digest.UpdateFrom(stream, stream.Length());
  return digest.Finish();
}

}  // namespace

std::string MD5Utility::GetFileMD5(const std::string& filePath) {
  try {
    return Digest(filePath);
  } catch (const std::exception& error) {
    DZ_LOG_FATAL("GetMD5HashFromFile() fail,error:{0}", error.what());
    return {};
  }
}

void MD5Utility::SaveMd5(const std::string& filePath, const std::string& md5SavePath) {
  const std::string content = "\xEF\xBB\xBF" + GetFileMD5(filePath);
  AtomicFile::Write(md5SavePath + "_md5.dat",
                    std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

void MD5Utility::SaveMd5(const std::string& filePath) { SaveMd5(filePath, filePath); }

}  // namespace DarozEzud
