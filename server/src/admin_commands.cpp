#include "admin_commands.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <boost/json.hpp>

#include "catalogue_paths.h"
#include "http_client.h"

namespace emblem::server {
namespace json = boost::json;

std::string admin_usage() {
    return "usage: emblem-admin [--server URL] [--admin-key-file FILE] COMMAND ...\n"
           "  The server: --server, else $EMBLEM_SERVER_URL, else http://127.0.0.1:8750.\n"
           "  The admin key: --admin-key-file FILE, else $EMBLEM_ADMIN_KEY (never on the command line).\n"
           "commands:\n"
           "  notice set --text TEXT [--colour 0|1|2] [--button-text TEXT --button-link URL] [--image URL]\n"
           "  notice clear\n"
           "  notice show\n"
           "  title-data get\n"
           "  title-data put FILE             replaces the title data with a JSON object of texts\n"
           "  seed-counters --catalogue FILE [--value V]\n"
           "  counter get PATH\n"
           "  counter set PATH VALUE\n"
           "  board create                    prints the new board's public and private codes\n"
           "  ads add --unit U --format banner|interstitial|rewarded --image-url URL --click-url URL\n"
           "          [--seconds N] [--keyword K] [--language fr|en|es|de|it|pt]\n"
           "  ads list | ads report           every ad with its impressions, clicks and rewards\n"
           "  ads remove AD_ID\n"
           "  stat NAME                       players, sum and largest value of a statistic\n";
}

namespace {

const char* const kNoticeKeys[] = {"Notif2Text",       "Notif2IsAfficheButton", "Notif2CouleurText",
                                   "Notif2LienButton", "Notif2ButtonText",      "Notif2LienImage"};

struct Usage {
    std::string message;
};

class Admin {
public:
    Admin(HttpClient client, std::string key, std::ostream& out, std::ostream& err)
        : client_(std::move(client)), key_(std::move(key)), out_(out), err_(err) {}

    // Sends one admin request; prints the failure and returns nullopt unless 2xx.
    std::optional<json::value> call(const std::string& method, const std::string& target,
                                    const json::value* body = nullptr) {
        auto answer = client_.request(method, target, body ? json::serialize(*body) : std::string(),
                                      {{"Authorization", "Bearer " + key_}}, std::chrono::seconds(60));
        if (!answer) {
            err_ << "emblem-admin: " << answer.error() << "\n";
            return std::nullopt;
        }
        const HttpAnswer& result = answer.value();
        if (result.status < 200 || result.status > 299) {
            boost::system::error_code error;
            const json::value parsed = json::parse(result.body, error);
            if (!error && parsed.is_object() && parsed.get_object().contains("error"))
                err_ << "emblem-admin: " << result.status << " " << json::value_to<std::string>(parsed.at("error"))
                     << ": "
                     << (parsed.get_object().contains("message") ? json::value_to<std::string>(parsed.at("message"))
                                                                 : "")
                     << "\n";
            else err_ << "emblem-admin: " << result.status << " " << result.body << "\n";
            return std::nullopt;
        }
        if (result.body.empty()) return json::value(nullptr);
        boost::system::error_code error;
        json::value parsed = json::parse(result.body, error);
        if (error) {
            err_ << "emblem-admin: the server's answer is not JSON\n";
            return std::nullopt;
        }
        return parsed;
    }

    std::optional<json::object> title_data() {
        auto answer = call("GET", "/v1/admin/title-data");
        if (!answer) return std::nullopt;
        const json::value* data = answer->is_object() ? answer->get_object().if_contains("data") : nullptr;
        if (!data || !data->is_object()) {
            err_ << "emblem-admin: the server's title data is not an object\n";
            return std::nullopt;
        }
        return data->get_object();
    }

    bool put_title_data(const json::object& data) {
        const json::value body = json::object{{"data", data}};
        return call("PUT", "/v1/admin/title-data", &body).has_value();
    }

    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }

private:
    HttpClient client_;
    std::string key_;
    std::ostream& out_;
    std::ostream& err_;
};

// Options of a command: "--name value" pairs after the command words.
std::map<std::string, std::string> options_of(const std::vector<std::string>& words, std::size_t from,
                                              std::initializer_list<const char*> allowed) {
    std::map<std::string, std::string> options;
    for (std::size_t i = from; i < words.size(); ++i) {
        const std::string& word = words[i];
        bool known = false;
        for (const char* name : allowed) known = known || word == name;
        if (!known) throw Usage{"unknown option " + word};
        if (i + 1 >= words.size()) throw Usage{word + " needs a value"};
        options[word] = words[++i];
    }
    return options;
}

std::string read_file(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Usage{"cannot read " + file};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string text_of(const json::value& value) {
    if (value.is_string()) return std::string(value.get_string());
    if (value.is_null()) return "-";
    return json::serialize(value);
}

int notice(Admin& admin, const std::vector<std::string>& words) {
    if (words.size() < 2) throw Usage{"notice set|clear|show"};
    auto data = admin.title_data();
    if (!data) return 1;
    if (words[1] == "show") {
        for (const char* key : kNoticeKeys)
            admin.out() << key << ": " << (data->contains(key) ? text_of(data->at(key)) : "(absent)") << "\n";
        return 0;
    }
    if (words[1] == "clear") {
        for (const char* key : kNoticeKeys) data->erase(key);
        if (!admin.put_title_data(*data)) return 1;
        admin.out() << "notice cleared\n";
        return 0;
    }
    if (words[1] != "set") throw Usage{"notice set|clear|show"};
    auto options = options_of(words, 2, {"--text", "--colour", "--button-text", "--button-link", "--image"});
    if (!options.count("--text") || options["--text"].empty()) throw Usage{"notice set needs --text"};
    const std::string colour = options.count("--colour") ? options["--colour"] : "0";
    if (colour != "0" && colour != "1" && colour != "2") throw Usage{"--colour is 0 (black), 1 (brown) or 2 (red)"};
    const bool button = options.count("--button-link") > 0;
    if (button != (options.count("--button-text") > 0)) throw Usage{"--button-text and --button-link go together"};
    (*data)["Notif2Text"] = options["--text"];
    (*data)["Notif2IsAfficheButton"] = button ? "1" : "0";
    (*data)["Notif2CouleurText"] = colour;
    (*data)["Notif2LienButton"] = button ? options["--button-link"] : "";
    (*data)["Notif2ButtonText"] = button ? options["--button-text"] : "";
    (*data)["Notif2LienImage"] = options.count("--image") ? options["--image"] : "";
    if (!admin.put_title_data(*data)) return 1;
    admin.out() << "notice set\n";
    return 0;
}

int title_data(Admin& admin, const std::vector<std::string>& words) {
    if (words.size() == 2 && words[1] == "get") {
        auto data = admin.title_data();
        if (!data) return 1;
        for (const auto& member : *data) admin.out() << member.key() << ": " << text_of(member.value()) << "\n";
        return 0;
    }
    if (words.size() == 3 && words[1] == "put") {
        boost::system::error_code error;
        json::value parsed = json::parse(read_file(words[2]), error);
        if (error || !parsed.is_object()) throw Usage{words[2] + " must hold a JSON object of texts"};
        if (!admin.put_title_data(parsed.get_object())) return 1;
        admin.out() << "title data replaced (" << parsed.get_object().size() << " keys)\n";
        return 0;
    }
    throw Usage{"title-data get | title-data put FILE"};
}

int seed_counters(Admin& admin, const std::vector<std::string>& words) {
    auto options = options_of(words, 1, {"--catalogue", "--value"});
    if (!options.count("--catalogue")) throw Usage{"seed-counters needs --catalogue FILE"};
    std::int64_t value = 0;
    if (options.count("--value")) value = std::stoll(options["--value"]);
    auto paths = catalogue_counter_paths(options["--catalogue"]);
    if (!paths) {
        admin.err() << "emblem-admin: " << paths.error() << "\n";
        return 2;
    }
    std::int64_t created = 0, existing = 0;
    // A few thousand paths per call keep each request under the body limit.
    for (std::size_t start = 0; start < paths.value().size(); start += 1000) {
        json::array chunk;
        for (std::size_t i = start; i < std::min(paths.value().size(), start + 1000); ++i)
            chunk.emplace_back(paths.value()[i]);
        const json::value body = json::object{{"paths", std::move(chunk)}, {"value", value}};
        auto answer = admin.call("POST", "/v1/admin/counters/seed", &body);
        if (!answer) return 1;
        created += answer->at("created").to_number<std::int64_t>();
        existing += answer->at("existing").to_number<std::int64_t>();
    }
    admin.out() << "created " << created << " counters, " << existing << " already there (" << paths.value().size()
                << " paths)\n";
    return 0;
}

int counter(Admin& admin, const std::vector<std::string>& words) {
    if (words.size() == 3 && words[1] == "get") {
        auto answer = admin.call("GET", "/v1/counters/" + words[2]);
        if (!answer) return 1;
        admin.out() << words[2] << " " << text_of(answer->at("value")) << "\n";
        return 0;
    }
    if (words.size() == 4 && words[1] == "set") {
        const json::value body = json::object{{"value", std::stoll(words[3])}};
        auto answer = admin.call("PUT", "/v1/admin/counters/" + words[2], &body);
        if (!answer) return 1;
        admin.out() << words[2] << " " << text_of(answer->at("value")) << "\n";
        return 0;
    }
    throw Usage{"counter get PATH | counter set PATH VALUE"};
}

int board(Admin& admin, const std::vector<std::string>& words) {
    if (words.size() != 2 || words[1] != "create") throw Usage{"board create"};
    auto answer = admin.call("POST", "/v1/admin/boards");
    if (!answer) return 1;
    admin.out() << "public: " << text_of(answer->at("public")) << "\n"
                << "private: " << text_of(answer->at("private")) << "\n";
    return 0;
}

int ads(Admin& admin, const std::vector<std::string>& words) {
    if (words.size() < 2) throw Usage{"ads add|list|report|remove"};
    if (words[1] == "list" || words[1] == "report") {
        auto answer = admin.call("GET", "/v1/admin/ads/report");
        if (!answer) return 1;
        for (const auto& item : answer->at("ads").as_array()) {
            const auto& ad = item.as_object();
            admin.out() << text_of(ad.at("ad_id")) << " " << text_of(ad.at("unit")) << " " << text_of(ad.at("format"))
                        << (ad.at("active").as_bool() ? "" : " (removed)")
                        << " impressions=" << text_of(ad.at("impressions")) << " clicks=" << text_of(ad.at("clicks"))
                        << " rewards=" << text_of(ad.at("rewards"));
            if (words[1] == "list")
                admin.out() << " image=" << text_of(ad.at("image_url")) << " click=" << text_of(ad.at("click_url"))
                            << " seconds=" << text_of(ad.at("seconds")) << " keyword=" << text_of(ad.at("keyword"))
                            << " language=" << text_of(ad.at("language"));
            admin.out() << "\n";
        }
        return 0;
    }
    if (words[1] == "remove" && words.size() == 3) {
        if (!admin.call("DELETE", "/v1/admin/ads/" + words[2])) return 1;
        admin.out() << "removed " << words[2] << "\n";
        return 0;
    }
    if (words[1] != "add") throw Usage{"ads add|list|report|remove"};
    auto options = options_of(
        words, 2, {"--unit", "--format", "--image-url", "--click-url", "--seconds", "--keyword", "--language"});
    for (const char* needed : {"--unit", "--format", "--image-url", "--click-url"})
        if (!options.count(needed)) throw Usage{std::string("ads add needs ") + needed};
    json::object body{{"unit", options["--unit"]},
                      {"format", options["--format"]},
                      {"image_url", options["--image-url"]},
                      {"click_url", options["--click-url"]}};
    if (options.count("--seconds")) body["seconds"] = std::stoll(options["--seconds"]);
    if (options.count("--keyword")) body["keyword"] = options["--keyword"];
    if (options.count("--language")) body["language"] = options["--language"];
    const json::value value = body;
    auto answer = admin.call("POST", "/v1/admin/ads", &value);
    if (!answer) return 1;
    admin.out() << "ad_id: " << text_of(answer->at("ad_id")) << "\n";
    return 0;
}

int statistic(Admin& admin, const std::vector<std::string>& words) {
    if (words.size() != 2) throw Usage{"stat NAME"};
    auto answer = admin.call("GET", "/v1/admin/statistics/" + words[1]);
    if (!answer) return 1;
    admin.out() << text_of(answer->at("name")) << " players=" << text_of(answer->at("players"))
                << " sum=" << text_of(answer->at("sum")) << " max=" << text_of(answer->at("max")) << "\n";
    return 0;
}

}   // namespace

int run_admin(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::string server = std::getenv("EMBLEM_SERVER_URL") ? std::getenv("EMBLEM_SERVER_URL") : "http://127.0.0.1:8750";
    std::optional<std::string> key_file;
    std::size_t at = 0;
    try {
        while (at < arguments.size() && arguments[at].starts_with("--")) {
            const std::string& option = arguments[at];
            if (option == "--help") {
                out << admin_usage();
                return 0;
            }
            if (option == "--admin-key")
                throw Usage{"the key is not taken on the command line: use --admin-key-file or EMBLEM_ADMIN_KEY"};
            if (at + 1 >= arguments.size()) throw Usage{option + " needs a value"};
            if (option == "--server") server = arguments[at + 1];
            else if (option == "--admin-key-file") key_file = arguments[at + 1];
            else throw Usage{"unknown option " + option};
            at += 2;
        }
        const std::vector<std::string> words(arguments.begin() + static_cast<std::ptrdiff_t>(at), arguments.end());
        if (words.empty()) throw Usage{"no command"};
        std::string key;
        if (key_file) {
            key = read_file(*key_file);
            while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
        } else if (const char* value = std::getenv("EMBLEM_ADMIN_KEY")) {
            key = value;
        }
        if (key.empty()) throw Usage{"no admin key: give --admin-key-file FILE or set EMBLEM_ADMIN_KEY"};
        auto client = HttpClient::try_make(server);
        if (!client) throw Usage{client.error()};
        Admin admin(client.release(), key, out, err);
        const std::string& command = words[0];
        if (command == "notice") return notice(admin, words);
        if (command == "title-data") return title_data(admin, words);
        if (command == "seed-counters") return seed_counters(admin, words);
        if (command == "counter") return counter(admin, words);
        if (command == "board") return board(admin, words);
        if (command == "ads") return ads(admin, words);
        if (command == "stat") return statistic(admin, words);
        throw Usage{"unknown command " + command};
    } catch (const Usage& usage) {
        err << "emblem-admin: " << usage.message << "\n" << admin_usage();
        return 2;
    } catch (const std::exception& error) {
        // Numbers that do not parse (std::stoll) and answers of an unexpected shape.
        err << "emblem-admin: " << error.what() << "\n";
        return 2;
    }
}

}   // namespace emblem::server
