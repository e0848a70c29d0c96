#pragma once
// The client build the simulated service offers for the self-update: the
// application (and optionally a starter) read from files, served in pieces by
// client.get. A file that changes on disk is read again; a download that is
// under way when that happens is refused with client.changed.
#include <sys/types.h>

#include <ctime>
#include <mutex>
#include <string>

#include "result.h"

namespace zdl::sim {

struct PublishedFile {
  std::string path;   // "" when none
  std::string bytes;
  std::string sum;    // lower-case hexadecimal SHA-256
  // What the file looked like when it was read.
  timespec mtime{};
  off_t size = 0;
  ino_t inode = 0;

  // Reads the file (again); false with *err on failure.
  bool load(std::string* err);
  // True when the file on disk is no longer the one that was read.
  bool changedOnDisk() const;
};

struct Published {
  std::mutex mu;
  std::string version;  // "" when nothing is published
  PublishedFile app, starter;
  bool required = false;
  size_t pieceBytes = 1 << 20;
};

// Publishes FILE as VERSION (and STARTER when not empty); replaces what was
// published before only when everything could be read.
Status publish(Published& p, const std::string& file, const std::string& version, const std::string& starter);

}  // namespace zdl::sim
