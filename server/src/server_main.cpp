// emblem-server: the game's online services on one port. Prints nothing but log lines (on
// standard error); the first says where it listens and which store it uses.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <malloc.h>
#include <sys/stat.h>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "catalogue_paths.h"
#include "http_server.h"
#include "logger.h"
#include "metrics.h"
#include "router.h"
#include "service.h"
#include "settings.h"
#include "store.h"

using namespace emblem::server;

namespace {

int fail(const std::string& message) {
    log_error(message);
    return 2;
}

// SIGHUP reads the command line's settings file and admin key again. What can change while
// serving goes to the router at once; the rest is named as waiting for a restart. A file that
// does not read keeps the running settings.
class Reloader {
public:
    Reloader(int argc, char** argv, const Settings& running, Router& router)
        : argc_(argc), argv_(argv), running_(running), router_(router), signals_(context_, SIGHUP) {
        wait();
        thread_ = std::thread([this] { context_.run(); });
    }
    ~Reloader() {
        context_.stop();
        thread_.join();
    }

private:
    void wait() {
        signals_.async_wait([this](boost::system::error_code error, int) {
            if (error) return;
            reload();
            wait();
        });
    }
    void reload() {
        notify_service_manager("RELOADING=1");
        auto parsed = parse_command_line(argc_, argv_);
        if (!parsed || parsed.value().launch != Launch::Run) {
            log_error("reload: " + (parsed ? parsed.value().text : parsed.error()) + "; keeping the running settings");
        } else {
            Settings& fresh = parsed.value().settings;
            fit_open_files(fresh);
            router_.reload(fresh);
            std::string waiting;
            for (const auto& name : changes_needing_restart(running_, fresh)) waiting += " " + name;
            log_info("reloaded the settings" +
                     (waiting.empty() ? std::string() : "; these take effect at the next start:" + waiting));
        }
        notify_service_manager("READY=1");
    }

    int argc_;
    char** argv_;
    const Settings& running_;
    Router& router_;
    boost::asio::io_context context_;
    boost::asio::signal_set signals_;
    std::thread thread_;
};

/// Keeps freed memory in the process instead of handing it back at once. The threads free
/// what other threads allocated (a request's answer, a batch), and each time an arena's top
/// grew past the default 128 KiB its thread gave it back with madvise: a flush of every core's
/// address cache that stalled all the threads, a fifth of the writer's time under hot increments.
/// The process still holds only what its busiest moment needed.
void keep_freed_memory() {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
}

}   // namespace

int main(int argc, char** argv) {
    keep_freed_memory();
    auto parsed = parse_command_line(argc, argv);
    if (!parsed) return fail(parsed.error());
    if (parsed.value().launch == Launch::Printed) {
        std::cout << parsed.value().text;
        return 0;
    }
    if (parsed.value().launch == Launch::UsageError) {
        std::cerr << parsed.value().text;
        return 2;
    }
    Settings settings = std::move(parsed.value().settings);
    umask(077);   // the store holds players' data: readable by this user only
    fit_open_files(settings);

    auto opened = open_store(settings.store, settings);
    if (!opened) return fail(opened.error());
    std::unique_ptr<Store> store = opened.release();

    if (settings.seed_catalogue) {
        auto paths = catalogue_counter_paths(*settings.seed_catalogue);
        if (!paths) return fail(paths.error());
        std::promise<SeedResult> seeded;
        store->seed_counters(paths.release(), 0, [&seeded](SeedResult result) { seeded.set_value(result); });
        const SeedResult result = seeded.get_future().get();
        if (result.outcome != Outcome::Ok)
            return fail("cannot seed the counters of " + settings.seed_catalogue->string());
        log_info("seeded " + std::to_string(result.created) + " missing counters of " +
                 settings.seed_catalogue->string());
    }

    Metrics metrics;
    Router router(settings, *store, metrics);
    HttpServer server(settings, router, metrics);
    Reloader reloader(argc, argv, settings, router);
    auto endpoint = server.listen(settings.listen);
    if (!endpoint) return fail(endpoint.error());
    const auto address = endpoint.value().address();
    const std::string where = (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" +
                              std::to_string(endpoint.value().port());
    if (settings.port_file) {
        // Written whole under another name first, so that a reader never sees half of it.
        const std::string temporary = settings.port_file->string() + ".tmp";
        std::ofstream(temporary) << endpoint.value().port() << "\n";
        std::rename(temporary.c_str(), settings.port_file->c_str());
    }
    log_info("emblem-server " EMBLEM_VERSION " listening on " + where + " store " + store->description() +
             (settings.admin_key.empty() ? " admin closed" : " admin open") +
             (settings.web_folder ? " web " + settings.web_folder->string() : std::string()));
    // Connections wait in the listener's queue until the loop below takes them.
    notify_service_manager("READY=1\nSTATUS=listening on " + where);
    server.run();
    notify_service_manager("STOPPING=1");
    store->drain_and_stop();
    log_info("stopped");
    return 0;
}
