#pragma once
// The MD5 digest of a file as 32 lower-case hexadecimal digits, which the downloader compares with the
// file list, and the "_md5.dat" files that store such a digest beside a file. Safe to call from
// several threads at once: every call works in buffers of its own.
#include <string>

namespace DarozEzud {

class MD5Utility {
 public:
  // The digest of the whole file, or the empty text (which matches no digest) when the file cannot be
  // read; the failure is logged at Fatal.
  static std::string GetFileMD5(const std::string& filePath);
  // Writes the digest of `filePath` to `md5SavePath` + "_md5.dat": a UTF-8 byte-order mark and the 32
  // digits, no line end (the mark alone when there is no digest). The file is replaced in one step.
  static void SaveMd5(const std::string& filePath, const std::string& md5SavePath);
  static void SaveMd5(const std::string& filePath);
};

}  // namespace DarozEzud
