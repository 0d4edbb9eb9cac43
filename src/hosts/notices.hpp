#pragma once
// Host notice records: the JSON a service host prints after "Notice: ", and the command-line
// records of --notice. One strict wire format: exact types, a repeated known key rejects the
// record, an array is read as the fields in order, and nothing is used from a record with any
// fault in it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"

namespace corvantel::hosts {

struct PluginOf {
  std::string plugin;
  std::optional<std::string> place;
  bool operator==(const PluginOf&) const = default;
};

struct ComputerOf {
  std::string name;
  std::optional<std::string> version;
  bool operator==(const ComputerOf&) const = default;
};

struct KeptOf {
  std::string path;
  std::string aside;
  bool operator==(const KeptOf&) const = default;
};

struct Notice {
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> kind;
  std::optional<std::string> id;
  std::optional<std::string> question;
  std::optional<json::Value> work;  // any value but null
  bool settings = false;
  std::vector<std::string> answered;
  std::optional<bool> viewed;
  std::optional<std::int64_t> pending;
  std::optional<std::string> session;
  std::optional<std::string> workspace;
  std::optional<std::string> team;
  bool sound = false;
  std::optional<PluginOf> plugin;
  std::map<std::string, std::string> translations;
  std::optional<ComputerOf> computer;
  std::optional<KeptOf> kept;
  bool stop = false;
  bool operator==(const Notice&) const = default;
};

struct Alone {
  std::string title;
  std::string body;
  std::optional<std::string> kind;
  std::optional<std::string> session;
  std::optional<std::string> workspace;
  bool sound = false;
  std::optional<std::string> id;
  bool operator==(const Alone&) const = default;
};

struct TakeBack {
  std::vector<std::string> answered;
  bool operator==(const TakeBack&) const = default;
};

// The installed app host's answer to "app local": whether to attach, and where.
struct Answer {
  bool attach = false;
  std::optional<std::uint16_t> port;
  std::optional<std::string> why;
  bool operator==(const Answer&) const = default;
};

// Each gives none for a text that is not a valid record; the reason never reaches the user.
std::optional<Answer> read_answer(std::string_view text);
std::optional<Notice> read_notice(std::string_view text);
std::optional<Alone> read_alone_notice(std::string_view text);
std::optional<TakeBack> read_take_back(std::string_view text);

}  // namespace corvantel::hosts
