// vmeta: the command-line client of the metadata library. One subcommand per job, in the
// manner of git and svn; every subcommand works through the library's public API.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "command.h"
#include "velmontari/documents/metadata_dispatching.h"
#include "velmontari/documents/metadata_type_info.h"
#include "velmontari/platform/messages/msg.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace {

using Velmontari::Tools::Command;
using Velmontari::Tools::Commands;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Coded messages of the library (the blob's, the record store's) reach the user as errors do.
void PrintMessage(const char* code, const char* text, void*) {
  if (code != nullptr && *code != '\0') {
    std::fprintf(stderr, "vmeta: %s %s\n", code, text != nullptr ? text : "");
  } else {
    std::fprintf(stderr, "vmeta: %s\n", text != nullptr ? text : "");
  }
}

void PrintMainUsage(std::FILE* out) {
  std::fputs(
      "usage: vmeta [--version] [--help] [-C <folder>] <command> [<args>]\n"
      "\n"
      "Keeps the records of a work area: what was fetched for every file and folder.\n"
      "\n"
      "commands:\n",
      out);
  for (const Command& command : Commands()) {
    std::fprintf(out, "  %-8s %s\n", command.name, command.summary);
  }
  std::fputs("\n'vmeta <command> --help' tells more about a command.\n", out);
}

// Runs one subcommand and turns its failures into a message and an exit status.
int Run(const Command& command, int argc, char** argv) {
  try {
    return command.run(argc, argv);
  } catch (const Velmontari::Tools::UsageError& e) {
    std::fprintf(stderr, "vmeta %s: %s\n", command.name, e.what());
    std::fputs(command.usage, stderr);
    return kUsage;
  } catch (const Velmontari::Tools::CommandError& e) {
    std::fprintf(stderr, "vmeta: %s\n", e.what());
  } catch (const Velmontari::Utilities::VmException& e) {
    std::fprintf(stderr, "vmeta: %s\n", e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vmeta: %s Out of memory.\n", Velmontari::Tools::CliCodes::NO_MEMORY);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vmeta: %s %s\n", Velmontari::Tools::CliCodes::FAILED, e.what());
  }
  return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintMainUsage(stderr);
    return kUsage;
  }
  // -C DIR, as git's: run as if started in DIR; several accumulate, each relative to the last.
  while (argc >= 2 && std::strcmp(argv[1], "-C") == 0) {
    if (argc < 3) {
      std::fputs("vmeta: -C needs a folder\n", stderr);
      PrintMainUsage(stderr);
      return kUsage;
    }
    std::error_code error;
    std::filesystem::current_path(argv[2], error);
    if (error) {
      std::fprintf(stderr, "vmeta: %s Cannot change to the folder \"%s\": %s.\n",
                   Velmontari::Tools::CliCodes::NO_SUCH_FOLDER, argv[2], error.message().c_str());
      return kFailed;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc < 2) {
    PrintMainUsage(stderr);
    return kUsage;
  }
  std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    if (first == "help" && argc > 2) {
      const Command* command = Velmontari::Tools::FindCommand(argv[2]);
      if (command != nullptr) {
        std::fputs(command->usage, stdout);
        return 0;
      }
    }
    PrintMainUsage(stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("vmeta %s\n", Velmontari::Tools::kVersion);
    return 0;
  }
  const Command* command = Velmontari::Tools::FindCommand(first);
  if (command == nullptr) {
    std::fprintf(stderr, "vmeta: '%s' is not a vmeta command.\n", argv[1]);
    PrintMainUsage(stderr);
    return kUsage;
  }
  // The host's part: documents, comparisons and the type hierarchy that the views rely on.
  MsgSetSink(PrintMessage, nullptr);
  Velmontari::Metadata::MetadataDispatching::Init();
  Velmontari::Metadata::MetadataTypeInfo::Init();
  int status = Run(*command, argc - 1, argv + 1);
  Velmontari::Metadata::MetadataDispatching::Exit();
  if (std::fflush(stdout) != 0 && status == 0) {
    std::fprintf(stderr, "vmeta: %s Cannot write the output: %s.\n",
                 Velmontari::Tools::CliCodes::OUTPUT_FAILED, std::strerror(errno));
    return kFailed;
  }
  return status;
}
