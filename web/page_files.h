// The page's files (web/page), built into the program by web/embed_files.cmake.
#pragma once

#include <span>
#include <string_view>

namespace fpdrv::web {

struct PageFile {
  std::string_view path;  // as requested: "/app.js"
  std::string_view content_type;
  std::span<const unsigned char> bytes;
};

std::span<const PageFile> page_files();

}  // namespace fpdrv::web
