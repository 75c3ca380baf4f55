#include <cstdio>

#include "kxtload/downloader.h"
#include "link/link.h"

int main(int argc, char** argv) {
  // Line by line even into a pipe or a file, so that progress shows as it comes.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  linklib::SetProgramStyle(linklib::ProgramStyle::Downloader);
  return kxtload::RunDownloader(argc, argv, stdin, stdout);
}
