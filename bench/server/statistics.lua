-- wrk: statistic updates, each connection's requests cycling over the tickets in TICKETS_FILE.
local tickets = {}
for line in io.lines(os.getenv("TICKETS_FILE")) do tickets[#tickets + 1] = line end
local at = 0
function init(args)
  at = math.random(1, #tickets)
end
function request()
  at = at % #tickets + 1
  return wrk.format("POST", "/v1/statistics", {["Authorization"] = "Bearer " .. tickets[at]},
    '{"statistics": [{"name": "TempsJoue", "value": ' .. at .. '}]}')
end
