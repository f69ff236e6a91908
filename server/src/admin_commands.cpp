/*
 * Turns one operator command line into requests to the server's admin routes and prints the
 * answers as plain text. run_admin lets Parser fill a Words, settles the server address and the
 * key, builds one Admin from them and calls the function of the chosen command. Those functions
 * reach the server through Admin, which adds the key to each request and prints its own failures,
 * so a caller that gets nullopt just returns 1. A thrown Usage ends as a usage error; other
 * standard exceptions, such as a missing member in an answer, end as status 1.
 */
#include "admin_commands.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <boost/json.hpp>

#include "admin_http.h"
#include "catalogue_paths.h"
#include "engine/command_line.h"

namespace emblem::server {
namespace json = boost::json;

namespace {

// The title data keys that make up the notice. notice_show and notice_clear walk this list, while
// notice_set names the same six keys one by one, so a key added here has to be added there too, or
// a new notice would leave its old value in place.
const char* const kNoticeKeys[] = {"Notif2Text",       "Notif2IsAfficheButton", "Notif2CouleurText",
                                   "Notif2LienButton", "Notif2ButtonText",      "Notif2LienImage"};

// Thrown for input the operator has to correct, such as an unreadable file or a missing key. It
// does not derive from std::exception, so run_admin catches it by its own name and answers with
// the usage hint and the usage status instead of 1.
struct Usage {
    std::string message;
};

// One session with the server: the client, the key and the two output streams. The streams are
// held by reference and must outlive it.
class Admin {
public:
    Admin(AdminHttp client, std::string key, std::ostream& out, std::ostream& err)
        : client_(std::move(client)), key_(std::move(key)), out_(out), err_(err) {}

    // Sends one admin request; prints the failure and returns nullopt unless 2xx.
    std::optional<json::value> call(const std::string& method, const std::string& target,
                                    const json::value* body = nullptr) {
        // A null body goes out as an empty string, which is how GET, DELETE and the POST without
        // arguments are sent. The request gets 60 seconds in all.
        auto answer = client_.request(method, target, body ? json::serialize(*body) : std::string(),
                                      {{"Authorization", "Bearer " + key_}}, std::chrono::seconds(60));
        // No answer at all, for instance a refused connection or a timeout; an HTTP error status
        // arrives as an ordinary answer and is handled below.
        if (!answer) {
            err_ << "emblem-admin: " << answer.error() << "\n";
            return std::nullopt;
        }
        const HttpAnswer& result = answer.value();
        // Redirects are not followed, so a 302 lands here and counts as a failure like a 404 does.
        if (result.status < 200 || result.status > 299) {
            boost::system::error_code error;
            const json::value parsed = json::parse(result.body, error);
            // An answer of {"error": "bad_path", "message": "no such counter"} with status 404
            // prints "emblem-admin: 404 bad_path: no such counter". A body of another shape, such
            // as a proxy's HTML page, is printed as it came.
            if (!error && parsed.is_object() && parsed.get_object().contains("error"))
                err_ << "emblem-admin: " << result.status << " " << json::value_to<std::string>(parsed.at("error"))
                     << ": "
                     << (parsed.get_object().contains("message") ? json::value_to<std::string>(parsed.at("message"))
                                                                 : "")
                     << "\n";
            else err_ << "emblem-admin: " << result.status << " " << result.body << "\n";
            return std::nullopt;
        }
        // A success may carry no body, as a 204 does. It becomes a JSON null inside the optional,
        // so that callers still see success; parsing the empty text would report a failure
        // instead.
        if (result.body.empty()) return json::value(nullptr);
        boost::system::error_code error;
        json::value parsed = json::parse(result.body, error);
        if (error) {
            err_ << "emblem-admin: the server's answer is not JSON\n";
            return std::nullopt;
        }
        return parsed;
    }

    /// POSTs and takes the answer's bytes; nullopt (and the failure printed) unless 2xx.
    std::optional<std::string> download(const std::string& target) {
        // Kept apart from call() because a successful body here is raw bytes, not JSON. The limit
        // is ten minutes rather than one, since a whole database may have to travel.
        auto answer =
            client_.request("POST", target, {}, {{"Authorization", "Bearer " + key_}}, std::chrono::seconds(600));
        if (!answer) {
            err_ << "emblem-admin: " << answer.error() << "\n";
            return std::nullopt;
        }
        if (answer.value().status < 200 || answer.value().status > 299) {
            boost::system::error_code error;
            const json::value parsed = json::parse(answer.value().body, error);
            // Null unless the failure's body parsed as a JSON object, so the line below can fall
            // back to the raw body with a single test.
            const json::object* object = !error && parsed.is_object() ? &parsed.get_object() : nullptr;
            err_ << "emblem-admin: " << answer.value().status << " "
                 << (object && object->contains("message") ? json::value_to<std::string>(object->at("message"))
                                                           : answer.value().body)
                 << "\n";
            return std::nullopt;
        }
        return std::move(answer.value().body);
    }

    // Fetches the title data and unwraps it from the answer's "data" member. A nullopt means the
    // reason is already printed, whether the request failed or the answer had another shape.
    std::optional<json::object> title_data() {
        auto answer = call("GET", "/v1/admin/title-data");
        if (!answer) return std::nullopt;
        // call() can return a JSON null for an empty body, so the type is tested before looking
        // for the member.
        const json::value* data = answer->is_object() ? answer->get_object().if_contains("data") : nullptr;
        if (!data || !data->is_object()) {
            err_ << "emblem-admin: the server's title data is not an object\n";
            return std::nullopt;
        }
        // Returned as a copy, because the answer that holds the object ends with this function.
        // Callers may edit it freely.
        return data->get_object();
    }

    // Sends the given object as the complete title data, in the same "data" wrapper that
    // title_data() unwraps. To change a few keys, start from title_data() and send everything
    // back, as notice_set does.
    bool put_title_data(const json::object& data) {
        const json::value body = json::object{{"data", data}};
        return call("PUT", "/v1/admin/title-data", &body).has_value();
    }

    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }

private:
    AdminHttp client_;
    std::string key_;
    std::ostream& out_;
    std::ostream& err_;
};

// Reads a whole file byte for byte. A file that cannot be opened is treated as a mistake on the
// command line, hence Usage; an empty file gives an empty string.
std::string read_file(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Usage{"cannot read " + file};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes a JSON value readable in a terminal: a string loses its quotes, null becomes "-", and the
// rest is printed as JSON, so 42 stays 42 and an array keeps its brackets.
std::string text_of(const json::value& value) {
    if (value.is_string()) return std::string(value.get_string());
    if (value.is_null()) return "-";
    return json::serialize(value);
}

// What the command line asked for, filled by the parser.
struct Words {
    // The "0" stands when --colour is left out, so notice_set has a colour to write in any case.
    std::string text, colour = "0", button_text, button_link, image;
    std::string file, catalogue, path, ad_id, name;
    // Shared by seed-counters and counter set, as file is by title-data put and backup. That works
    // because one command line runs one command.
    std::int64_t value = 0;
    std::string unit, format, image_url, click_url, keyword, language;
    // Zero does not tell "left out" from "--seconds 0"; the option's count does, and ads_add is
    // given that answer separately.
    std::int64_t seconds = 0;
};

int notice_show(Admin& admin) {
    auto data = admin.title_data();
    if (!data) return 1;
    // "(absent)" marks a key that is not there, while a key that holds null shows as "-".
    for (const char* key : kNoticeKeys)
        admin.out() << key << ": " << (data->contains(key) ? text_of(data->at(key)) : "(absent)") << "\n";
    return 0;
}

// Removes the notice's keys and sends back the rest untouched. Erasing a key that is not there
// does nothing, so clearing twice succeeds as well.
int notice_clear(Admin& admin) {
    auto data = admin.title_data();
    if (!data) return 1;
    for (const char* key : kNoticeKeys) data->erase(key);
    if (!admin.put_title_data(*data)) return 1;
    admin.out() << "notice cleared\n";
    return 0;
}

// Writes all six notice keys over the current title data and leaves the other keys alone. Without
// a button its flag becomes "0" and its link and text become empty, so nothing of an earlier
// notice's button remains; an omitted image is emptied the same way. run_admin has already made
// sure that the button's text and link came together.
int notice_set(Admin& admin, const Words& words, bool button) {
    auto data = admin.title_data();
    if (!data) return 1;
    (*data)["Notif2Text"] = words.text;
    (*data)["Notif2IsAfficheButton"] = button ? "1" : "0";
    (*data)["Notif2CouleurText"] = words.colour;
    (*data)["Notif2LienButton"] = button ? words.button_link : "";
    (*data)["Notif2ButtonText"] = button ? words.button_text : "";
    (*data)["Notif2LienImage"] = words.image;
    if (!admin.put_title_data(*data)) return 1;
    admin.out() << "notice set\n";
    return 0;
}

int title_data_get(Admin& admin) {
    auto data = admin.title_data();
    if (!data) return 1;
    for (const auto& member : *data) admin.out() << member.key() << ": " << text_of(member.value()) << "\n";
    return 0;
}

// Replaces the title data with the file's object, with no merge: keys missing from the file are
// not sent.
int title_data_put(Admin& admin, const std::string& file) {
    boost::system::error_code error;
    json::value parsed = json::parse(read_file(file), error);
    // Thrown before any request, so a malformed file leaves the server's data as it was.
    if (error || !parsed.is_object()) throw Usage{file + " must hold a JSON object of texts"};
    if (!admin.put_title_data(parsed.get_object())) return 1;
    admin.out() << "title data replaced (" << parsed.get_object().size() << " keys)\n";
    return 0;
}

// Sends the catalogue's counter paths in chunks and adds up what the server reports for each. A
// catalogue that yields no paths list returns 2, like a bad command line, since nothing was asked
// of the server yet.
int seed_counters(Admin& admin, const std::string& catalogue, std::int64_t value) {
    auto paths = catalogue_counter_paths(catalogue);
    if (!paths) {
        admin.err() << "emblem-admin: " << paths.error() << "\n";
        return 2;
    }
    std::int64_t created = 0, existing = 0;
    // A few thousand paths per call keep each request under the body limit.
    for (std::size_t start = 0; start < paths.value().size(); start += 1000) {
        // With 2500 paths, start takes 0, 1000 and 2000, and the chunks hold 1000, 1000 and 500;
        // the min below ends the last one. An empty list sends nothing and prints zeros.
        json::array chunk;
        for (std::size_t i = start; i < std::min(paths.value().size(), start + 1000); ++i)
            chunk.emplace_back(paths.value()[i]);
        const json::value body = json::object{{"paths", std::move(chunk)}, {"value", value}};
        auto answer = admin.call("POST", "/v1/admin/counters/seed", &body);
        // Stops at the first failed chunk. The chunks before it have already been sent and are not
        // undone, and no totals are printed.
        if (!answer) return 1;
        // at() throws when the member is missing, and to_number throws when it is not a number
        // that fits; run_admin turns either into status 1.
        created += answer->at("created").to_number<std::int64_t>();
        existing += answer->at("existing").to_number<std::int64_t>();
    }
    admin.out() << "created " << created << " counters, " << existing << " already there (" << paths.value().size()
                << " paths)\n";
    return 0;
}

// The one command whose route is not under /v1/admin. The key goes along all the same, because
// call() adds it to each request.
int counter_get(Admin& admin, const std::string& path) {
    auto answer = admin.call("GET", "/v1/counters/" + path);
    if (!answer) return 1;
    admin.out() << path << " " << text_of(answer->at("value")) << "\n";
    return 0;
}

int counter_set(Admin& admin, const std::string& path, std::int64_t value) {
    const json::value body = json::object{{"value", value}};
    auto answer = admin.call("PUT", "/v1/admin/counters/" + path, &body);
    if (!answer) return 1;
    // Prints the value from the server's answer, not the one typed, so the operator sees what the
    // server reports.
    admin.out() << path << " " << text_of(answer->at("value")) << "\n";
    return 0;
}

int board_create(Admin& admin) {
    auto answer = admin.call("POST", "/v1/admin/boards");
    if (!answer) return 1;
    admin.out() << "public: " << text_of(answer->at("public")) << "\n"
                << "private: " << text_of(answer->at("private")) << "\n";
    return 0;
}

// Serves both ads list and ads report: they use the same route, and full only adds the settings to
// each line.
int ads_list(Admin& admin, bool full) {
    auto answer = admin.call("GET", "/v1/admin/ads/report");
    if (!answer) return 1;
    for (const auto& item : answer->at("ads").as_array()) {
        const auto& ad = item.as_object();
        // An ad that is no longer active can still be in the answer; it is marked "(removed)" and
        // keeps its figures.
        admin.out() << text_of(ad.at("ad_id")) << " " << text_of(ad.at("unit")) << " " << text_of(ad.at("format"))
                    << (ad.at("active").as_bool() ? "" : " (removed)")
                    << " impressions=" << text_of(ad.at("impressions")) << " clicks=" << text_of(ad.at("clicks"))
                    << " rewards=" << text_of(ad.at("rewards"));
        if (full)
            admin.out() << " image=" << text_of(ad.at("image_url")) << " click=" << text_of(ad.at("click_url"))
                        << " seconds=" << text_of(ad.at("seconds")) << " keyword=" << text_of(ad.at("keyword"))
                        << " language=" << text_of(ad.at("language"));
        admin.out() << "\n";
    }
    return 0;
}

int ads_remove(Admin& admin, const std::string& id) {
    // Only success is tested, not the content, so an answer with an empty body is enough.
    if (!admin.call("DELETE", "/v1/admin/ads/" + id)) return 1;
    admin.out() << "removed " << id << "\n";
    return 0;
}

// The three flags say whether each optional setting was given. One that was left out is kept out
// of the body altogether, instead of being sent as 0 or an empty text that the operator never
// typed.
int ads_add(Admin& admin, const Words& words, bool seconds, bool keyword, bool language) {
    json::object body{
        {"unit", words.unit}, {"format", words.format}, {"image_url", words.image_url}, {"click_url", words.click_url}};
    if (seconds) body["seconds"] = words.seconds;
    if (keyword) body["keyword"] = words.keyword;
    if (language) body["language"] = words.language;
    // call() takes a pointer to a json::value, so the finished object is wrapped in one that lives
    // until the request is over.
    const json::value value = body;
    auto answer = admin.call("POST", "/v1/admin/ads", &value);
    if (!answer) return 1;
    admin.out() << "ad_id: " << text_of(answer->at("ad_id")) << "\n";
    return 0;
}

int statistic(Admin& admin, const std::string& name) {
    auto answer = admin.call("GET", "/v1/admin/statistics/" + name);
    if (!answer) return 1;
    admin.out() << text_of(answer->at("name")) << " players=" << text_of(answer->at("players"))
                << " sum=" << text_of(answer->at("sum")) << " max=" << text_of(answer->at("max")) << "\n";
    return 0;
}

// Downloads the database into memory, checks its first bytes, writes it beside FILE and then
// renames it. A failure at any of these steps returns 1.
int backup(Admin& admin, const std::string& file) {
    auto answer = admin.download("/v1/admin/backup");
    if (!answer) return 1;
    // A SQLite database starts with this header; anything else is not a backup.
    static constexpr std::string_view kHeader{"SQLite format 3\0", 16};
    // The header is 15 characters and a zero byte. Its length of 16 is spelled out because a view
    // made from the plain literal would stop before the zero. An answer shorter than that fails
    // the test too.
    if (!std::string_view(*answer).starts_with(kHeader)) {
        admin.err() << "emblem-admin: the server's answer is not a SQLite database\n";
        return 1;
    }
    // Written whole under another name first: FILE is either the old file or the whole copy.
    const std::string temporary = file + ".part";
    {
        // Truncating discards what an interrupted run may have left under this name. The
        // surrounding block closes the file before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(answer->data(), static_cast<std::streamsize>(answer->size()));
        // Pushes the buffered bytes out now, so that a full disk shows in the test below. Left to
        // the destructor, that error would go unseen and a cut-off copy would be renamed over the
        // old one. The same test catches a file that could not be opened.
        out.flush();
        if (!out) {
            admin.err() << "emblem-admin: cannot write " << temporary << "\n";
            std::remove(temporary.c_str());
            return 1;
        }
    }
    // The temporary name only adds ".part", so both names are in one directory; a rename between
    // file systems would fail.
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        admin.err() << "emblem-admin: cannot rename " << temporary << " to " << file << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    admin.out() << "backed up " << answer->size() << " bytes to " << file << "\n";
    return 0;
}

// Builds the whole command line: the options before or after the command, then one command.
struct Parser {
    CLI::App app{
        "emblem-admin: the operators' command line of emblem-server.\n"
        "The server: --server, else $EMBLEM_SERVER_URL, else http://127.0.0.1:8750 (http:// or https://;\n"
        "CURL_CA_BUNDLE names extra certificate authorities). The admin key: --admin-key-file FILE, else\n"
        "$EMBLEM_ADMIN_KEY (never on the command line)."};
    // refused_key is never used as a key. It gives --admin-key somewhere to land, so that
    // run_admin can refuse it with a hint.
    std::string server, key_file, refused_key;
    Words words;
    // These point to objects owned by app. After parsing, run_admin tests them to find the command
    // that was given.
    CLI::App *notice_set, *notice_clear, *notice_show, *title_get, *title_put, *seed, *counter_get, *counter_set,
        *board_create, *ads_add, *ads_list, *ads_report, *ads_remove, *stat, *backup;
    // Kept so that run_admin can ask how often each was given, which the values in Words cannot
    // tell.
    CLI::Option *button_text, *button_link, *seconds, *keyword, *language;

    // The options are bound to this object's own members by reference, so a Parser must stay where
    // it was built.
    Parser() {
        engine::command_line::Prepare(app, "emblem-admin", EMBLEM_VERSION);
        app.add_option("--server", server, "The server's address")->type_name("URL");
        app.add_option("--admin-key-file", key_file, "File holding the admin key")->type_name("FILE");
        // The empty group hides the option from the help text.
        app.add_option("--admin-key", refused_key)->group("");
        app.require_subcommand(1);
        // Lets --server and the key options come after the command as well. Subcommands inherit
        // this setting when they are created, so it has to come before the first add_subcommand.
        app.fallthrough();

        auto* notice = app.add_subcommand("notice", "The remote notice shown after login");
        // A group such as "notice" does nothing alone: one of its own commands must follow. The
        // other groups set the same rule.
        notice->require_subcommand(1);
        notice_set = notice->add_subcommand("set", "Set the notice");
        // required() only asks that the option is present; the check also turns down --text "".
        notice_set->add_option("--text", words.text, "Its text")->required()->check(NotEmpty());
        notice_set->add_option("--colour", words.colour, "0 (black), 1 (brown) or 2 (red)")
            ->check(CLI::IsMember({"0", "1", "2"}));
        button_text = notice_set->add_option("--button-text", words.button_text, "A link button's text");
        button_link =
            notice_set->add_option("--button-link", words.button_link, "A link button's address")->type_name("URL");
        notice_set->add_option("--image", words.image, "A picture shown with it")->type_name("URL");
        notice_clear = notice->add_subcommand("clear", "Remove the notice");
        notice_show = notice->add_subcommand("show", "Print the notice's keys");

        auto* title = app.add_subcommand("title-data", "The backend's title data");
        title->require_subcommand(1);
        title_get = title->add_subcommand("get", "Print every key");
        title_put = title->add_subcommand("put", "Replace the title data with a JSON object of texts");
        title_put->add_option("FILE", words.file)->required();

        seed = app.add_subcommand("seed-counters", "Create the missing find counters of a catalogue");
        seed->add_option("--catalogue", words.catalogue, "The catalogue")->required()->type_name("FILE");
        seed->add_option("--value", words.value, "Their first value (default 0)")->type_name("V");

        auto* counter = app.add_subcommand("counter", "One find counter");
        counter->require_subcommand(1);
        counter_get = counter->add_subcommand("get", "Print a counter");
        counter_get->add_option("PATH", words.path)->required();
        counter_set = counter->add_subcommand("set", "Set a counter");
        counter_set->add_option("PATH", words.path)->required();
        counter_set->add_option("VALUE", words.value)->required();

        auto* board = app.add_subcommand("board", "The board of global totals");
        board->require_subcommand(1);
        board_create = board->add_subcommand("create", "Print the new board's public and private codes");

        auto* ads = app.add_subcommand("ads", "The house ads");
        ads->require_subcommand(1);
        ads_add = ads->add_subcommand("add", "Add an ad");
        ads_add->add_option("--unit", words.unit, "Its ad unit")->required()->type_name("U");
        ads_add->add_option("--format", words.format, "banner, interstitial or rewarded")
            ->required()
            ->check(CLI::IsMember({"banner", "interstitial", "rewarded"}));
        ads_add->add_option("--image-url", words.image_url, "Its picture")->required()->type_name("URL");
        ads_add->add_option("--click-url", words.click_url, "Where a tap leads")->required()->type_name("URL");
        seconds = ads_add->add_option("--seconds", words.seconds, "How long it shows")->type_name("N");
        keyword = ads_add->add_option("--keyword", words.keyword, "A request keyword it answers")->type_name("K");
        language = ads_add->add_option("--language", words.language, "The language it speaks (fr, en, es, de, it, pt)")
                       ->type_name("L");
        ads_list = ads->add_subcommand("list", "Every ad with its impressions, clicks, rewards and settings");
        ads_report = ads->add_subcommand("report", "Every ad with its impressions, clicks and rewards");
        ads_remove = ads->add_subcommand("remove", "Remove an ad");
        ads_remove->add_option("AD_ID", words.ad_id)->required();

        stat = app.add_subcommand("stat", "Players, sum and largest value of a statistic");
        stat->add_option("NAME", words.name)->required();

        backup = app.add_subcommand("backup", "Copy the live SQLite store into FILE, consistently");
        backup->add_option("FILE", words.file)->required();
    }

    // For CLI11 an empty result means the value passed, and any other text is the error shown to
    // the user.
    static CLI::Validator NotEmpty() {
        return CLI::Validator([](std::string& text) { return text.empty() ? "must not be empty" : ""; }, "");
    }
};

}   // namespace

int run_admin(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    Parser parser;
    // A value means the run is already over, with that as its exit status; otherwise parsing
    // succeeded and the command is still to be run.
    if (auto done = engine::command_line::Parse(parser.app, arguments, out, err)) return *done;
    auto usage = [&](const std::string& message) {
        err << "emblem-admin: " << message << "\nTry 'emblem-admin --help' for more information.\n";
        return engine::command_line::kUsageError;
    };
    // Tested before a key is looked up or a request is made.
    if (parser.app.count("--admin-key"))
        return usage("the key is not taken on the command line: use --admin-key-file or EMBLEM_ADMIN_KEY");
    // True when exactly one of the two was given: a text alone compares true with false and is
    // refused. For the other commands both counts are 0 and the test passes.
    if ((parser.button_text->count() > 0) != (parser.button_link->count() > 0))
        return usage("--button-text and --button-link go together");
    try {
        std::string server = parser.server;
        // An empty --server counts as not given, and so does a variable that is set but empty;
        // both lead on to the next choice.
        if (server.empty()) {
            const char* chosen = std::getenv("EMBLEM_SERVER_URL");
            server = chosen && *chosen ? chosen : "http://127.0.0.1:8750";
        }
        std::string key;
        if (!parser.key_file.empty()) {
            // The trailing whitespace goes because text files usually end in a newline, which
            // would otherwise become part of the Authorization header: "abc\n" gives "abc".
            key = read_file(parser.key_file);
            while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
        } else if (const char* value = std::getenv("EMBLEM_ADMIN_KEY")) {
            key = value;
        }
        // Also catches a key file that holds only whitespace: once --admin-key-file is given, the
        // environment is not consulted.
        if (key.empty()) throw Usage{"no admin key: give --admin-key-file FILE or set EMBLEM_ADMIN_KEY"};
        auto client = AdminHttp::try_make(server);
        if (!client) throw Usage{client.error()};
        Admin admin(client.release(), key, out, err);
        const Words& words = parser.words;
        // A command's pointer tests true when that command was parsed. Only one final command can
        // be, so the order of these tests does not matter, but a new command needs its own line
        // here.
        if (*parser.notice_set) return notice_set(admin, words, parser.button_link->count() > 0);
        if (*parser.notice_clear) return notice_clear(admin);
        if (*parser.notice_show) return notice_show(admin);
        if (*parser.title_get) return title_data_get(admin);
        if (*parser.title_put) return title_data_put(admin, words.file);
        if (*parser.seed) return seed_counters(admin, words.catalogue, words.value);
        if (*parser.counter_get) return counter_get(admin, words.path);
        if (*parser.counter_set) return counter_set(admin, words.path, words.value);
        if (*parser.board_create) return board_create(admin);
        if (*parser.ads_add)
            return ads_add(admin, words, parser.seconds->count() > 0, parser.keyword->count() > 0,
                           parser.language->count() > 0);
        if (*parser.ads_list) return ads_list(admin, true);
        if (*parser.ads_report) return ads_list(admin, false);
        if (*parser.ads_remove) return ads_remove(admin, words.ad_id);
        if (*parser.stat) return statistic(admin, words.name);
        if (*parser.backup) return backup(admin, words.file);
        // Reached only when no test above matched, for instance when a command was added to Parser
        // but not here.
        return usage("no command");
    } catch (const Usage& failure) {
        return usage(failure.message);
    } catch (const std::exception& error) {
        // Answers of an unexpected shape.
        err << "emblem-admin: " << error.what() << "\n";
        return 1;
    }
}

}   // namespace emblem::server
