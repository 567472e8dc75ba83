// Starts the trillora-server binary and waits for its first line,
// "trillora-server listening on HOST:PORT", for the suites that run the
// service as operators do.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace trillora::testing {

struct SpawnedServer {
  pid_t pid = -1;
  int port = 0;
};

// argv[0] is the binary. Throws when it cannot start or does not listen.
inline SpawnedServer spawnListeningServer(std::vector<std::string> args) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  SpawnedServer server;
  const int spawned = posix_spawn(&server.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  const std::size_t colon = line.rfind(':');
  if (line.find("listening") == std::string::npos || colon == std::string::npos) {
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
    throw std::runtime_error("the service did not start: " + line);
  }
  server.port = std::stoi(line.substr(colon + 1));
  return server;
}

}  // namespace trillora::testing
