-- wrk: GET of counters Bench/cN spread evenly over COUNTERS counters (1: one hot counter).
local counters = tonumber(os.getenv("COUNTERS") or "1")
local next_counter = 0
function init(args)
  next_counter = math.random(0, counters - 1)
end
function request()
  next_counter = (next_counter + 1) % counters
  return wrk.format("GET", "/v1/counters/Bench/c" .. next_counter)
end
