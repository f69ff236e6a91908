// emblem-server: the game's online services on one port. Prints nothing but log lines (on
// standard error); the first says where it listens and which store it uses.
#include <cstdio>
#include <fstream>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>

#include "catalogue_paths.h"
#include "http_server.h"
#include "logger.h"
#include "metrics.h"
#include "router.h"
#include "settings.h"
#include "store.h"

using namespace emblem::server;

namespace {

// Many idle connections are normal for a game server: allow as many descriptors as the
// system lets this process have.
void raise_descriptor_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int fail(const std::string& message) {
    log_error(message);
    return 2;
}

}   // namespace

int main(int argc, char** argv) {
    auto parsed = parse_command_line(argc, argv);
    if (!parsed) {
        log_error(parsed.error());
        return 2;
    }
    if (parsed.value().launch == Launch::Help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (parsed.value().launch == Launch::Version) {
        std::printf("emblem-server %s\n", EMBLEM_VERSION);
        return 0;
    }
    const Settings settings = std::move(parsed.value().settings);
    umask(077);   // the store holds players' data: readable by this user only
    raise_descriptor_limit();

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
    server.run();
    store->drain_and_stop();
    log_info("stopped");
    return 0;
}
