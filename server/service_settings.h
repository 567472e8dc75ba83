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
  int databaseConnections = 8;       // and as many threads doing the requests' database work
  // The client's own deadline on each database call, and how long a request
  // may wait for the database threads before it is answered without them.
  int databaseTimeoutSeconds = 5;
  int threads = 0;                   // event threads of the HTTP front; 0: one per core
  // Connections: all at once (0: as many as the descriptor limit allows),
  // from one address (a trusted proxy's are not counted), how long one may
  // idle between requests, and how long a request may take to arrive in
  // full, or its answer to be read.
  int maxConnections = 0;
  int connectionsPerAddress = 64;
  int idleSeconds = 5;
  int requestSeconds = 10;
  std::size_t answerCacheEntries = 10000;  // download answers kept in memory
  std::size_t answerCacheBytes = std::size_t{256} << 20;  // and the memory they may take

  std::size_t maxBodyBytes = 1 << 20;
  // Memory that bodies being received (or waiting for their answer) may
  // hold, in all and from one address: past that a body is refused before
  // it is read.
  std::size_t bodyMemoryBytes = std::size_t{256} << 20;
  std::size_t bodyMemoryPerAddressBytes = std::size_t{8} << 20;
  CollectionLimits limits;
  DeviceRules device;                  // wait between uploads, daily limit
  // Per client address (an IPv6 /64 counts as one). Upload buckets live in
  // each instance, and a store shared by several instances keeps them once
  // more for all of them; download buckets live in each instance only. A
  // capacity of 0 turns a daily rule off.
  BucketRule uploadBucket{10, 10.0 / 60};
  BucketRule uploadsPerDay{100, 100.0 / 86400};
  BucketRule uploadBytesPerDay{20.0 * (1 << 20), 20.0 * (1 << 20) / 86400};
  BucketRule downloadBucket{30, 60.0 / 60};

  // Peers whose X-Real-IP header names the client (the reverse proxy).
  std::vector<std::string> trustedProxies;
  std::string accessLog = "-";  // "-" standard error, "off", or a file path
  int accessLogSample = 1;      // log one in N answered downloads, pages and health checks
  std::string termsFile;        // empty: the built-in terms text
  std::string webDir;           // --web: the web app's site, served at / (static_site.h)
};

enum class Command { Serve, Block, Unblock, Delete, Stats, Help };

struct CommandLine {
  Command command = Command::Serve;
  std::string device;  // for block and unblock
  std::string code;    // for delete
  ServiceSettings settings;
};

// Throws std::invalid_argument with a message fit for the user.
CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

// The cores this process may run on (its CPU affinity), at least 1.
int availableCores();

}  // namespace trillora
