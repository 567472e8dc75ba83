// Every knob of the share service, with the defaults it runs with, and the
// command line that sets them.
#pragma once

#include "collection_rules.h"
#include "share_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trillora {

struct ServiceSettings {
  std::string listenHost = "127.0.0.1";
  int listenPort = 8765;
  std::string database = "sqlite:trillora-share.db";
  int databaseConnections = 8;
  int threads = 16;                  // event threads of the HTTP front
  std::size_t answerCacheEntries = 10000;  // download answers kept in memory
  std::size_t answerCacheBytes = std::size_t{256} << 20;  // and the memory they may take

  std::size_t maxBodyBytes = 1 << 20;
  CollectionLimits limits;
  DeviceRules device;                  // wait between uploads, daily limit
  BucketRule uploadBucket{10, 10.0 / 60};     // per client address
  BucketRule downloadBucket{30, 60.0 / 60};   // per client address

  // Peers whose X-Real-IP header names the client (the reverse proxy).
  std::vector<std::string> trustedProxies;
  std::string accessLog = "-";  // "-" standard error, "off", or a file path
  std::string termsFile;        // empty: the built-in terms text
};

enum class Command { Serve, Block, Unblock, Stats, Help };

struct CommandLine {
  Command command = Command::Serve;
  std::string device;  // for block and unblock
  ServiceSettings settings;
};

// Throws std::invalid_argument with a message fit for the user.
CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

}  // namespace trillora
