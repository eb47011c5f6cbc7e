#include "tree_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "command.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/local_os.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/utilities/os_symbols.h"

namespace Velmontari {
namespace Tools {

namespace fs = std::filesystem;
using Metadata::MetadataUtils;

namespace {

// The entries of folder of one kind, sorted by name; a folder that cannot be read is reported.
template <typename Keep>
std::vector<std::string> Entries(const std::string& folder, Keep keep) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    throw CommandError(CliCodes::FOLDER_FAILED, "Cannot read the folder \"%1.path.s%\": %2.why.s%.",
                       folder, error.message());
  }
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code kindError;
    fs::file_status status = it->symlink_status(kindError);
    if (kindError) continue;
    std::string name = it->path().filename().string();
    if (keep(name, status)) names.push_back(name);
  }
  if (error) {
    throw CommandError(CliCodes::FOLDER_FAILED, "Cannot read the folder \"%1.path.s%\": %2.why.s%.",
                       folder, error.message());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

}  // namespace

bool IsWorkAreaRoot(const std::string& folder) {
  std::string named = Join(folder, MetadataUtils::WORKAREA_DEFNAME);
  Metadata::ScopedText record(MetadataUtils::ToPath(named.c_str(), MetadataUtils::CLASS_CONFIG));
  return FileSystem::LocalOS::Exists(record.Get());
}

bool HasRecord(const std::string& path, bool isFile) {
  Metadata::ScopedText record(MetadataUtils::ToPath(path.c_str(), !isFile));
  return FileSystem::LocalOS::Exists(record.Get());
}

bool IsRealFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

bool EntryExists(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

std::vector<std::string> FoldersBelow(const std::string& folder) {
  const std::string metadataName = GetMetadataDirNameSymbol();
  std::vector<std::string> folders;
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    std::string current = pending.back();
    pending.pop_back();
    folders.push_back(current);
    std::vector<std::string> children =
        Entries(current, [&](const std::string& name, const fs::file_status& status) {
          return status.type() == fs::file_type::directory && name != metadataName;
        });
    // Pushed in reverse so that the first name is walked first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      std::string child = Join(current, *it);
      if (!IsWorkAreaRoot(child)) pending.push_back(child);
    }
  }
  return folders;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  return Entries(folder, [](const std::string&, const fs::file_status& status) {
    return status.type() == fs::file_type::regular || status.type() == fs::file_type::symlink;
  });
}

std::vector<std::string> RecordFilesOf(const std::string& folder) {
  std::string metadataFolder = Join(folder, GetMetadataDirNameSymbol());
  if (!IsRealFolder(metadataFolder)) return {};
  const std::string item = GetItemMetadataSuffixSymbol();
  const std::string dir = GetDirMetadataSuffixSymbol();
  auto endsWith = [](const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  std::vector<std::string> names = Entries(metadataFolder, [&](const std::string& name,
                                                               const fs::file_status& status) {
    return status.type() == fs::file_type::regular && (endsWith(name, item) || endsWith(name, dir));
  });
  for (std::string& name : names) name = Join(metadataFolder, name);
  return names;
}

}  // namespace Tools
}  // namespace Velmontari
