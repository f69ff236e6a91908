# Sourced by tools/run-tests.sh before the builds: starts a throwaway PostgreSQL cluster for the
# server's tests in a temporary folder, on a free loopback port, exports where it is as
# EMBLEM_TEST_POSTGRES_URL, and adds its stop to `cleanup`. An address already set (a developer's
# own database) is kept as it is.
if [ -z "${EMBLEM_TEST_POSTGRES_URL:-}" ]; then
  emblem_pg_bin=/usr/lib/postgresql/15/bin
  if [ ! -x "$emblem_pg_bin/initdb" ]; then
    echo "postgresql.sh: $emblem_pg_bin/initdb is missing (bash tools/setup-debian.sh installs it)" >&2
    return 1
  fi
  emblem_pg_dir=$(mktemp -d /tmp/emblem-pg.XXXXXX)
  # As root the cluster runs as the postgres user (PostgreSQL refuses to run as root).
  emblem_pg_as=()
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$emblem_pg_dir"
    emblem_pg_as=(runuser -u postgres --)
  fi
  "${emblem_pg_as[@]}" "$emblem_pg_bin/initdb" -D "$emblem_pg_dir/data" -U emblem -A trust --no-sync >"$emblem_pg_dir/initdb.log" 2>&1
  # A free port: try random ones until the server starts on one. fsync is off: the tests kill
  # emblem-server, never the database, and the cluster is thrown away after.
  emblem_pg_port=
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    candidate=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null && continue
    if "${emblem_pg_as[@]}" "$emblem_pg_bin/pg_ctl" -D "$emblem_pg_dir/data" -l "$emblem_pg_dir/server.log" -w -t 30 \
        -o "-p $candidate -k $emblem_pg_dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
        start >/dev/null 2>&1; then
      emblem_pg_port=$candidate
      break
    fi
  done
  if [ -z "$emblem_pg_port" ]; then
    echo "postgresql.sh: the test cluster did not start; its log:" >&2
    cat "$emblem_pg_dir/server.log" >&2 || true
    return 1
  fi
  export EMBLEM_TEST_POSTGRES_URL="postgresql://emblem@127.0.0.1:$emblem_pg_port/postgres"
  echo "postgresql.sh: test cluster at $EMBLEM_TEST_POSTGRES_URL"
  cleanup+=("${emblem_pg_as[*]} $emblem_pg_bin/pg_ctl -D $emblem_pg_dir/data -m immediate stop >/dev/null 2>&1; rm -rf $emblem_pg_dir")
fi
