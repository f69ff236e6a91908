-- wrk: board writes (MODE=add: add-pipe with the private code PRIVATE) or reads (MODE=get:
-- pipe-get with the public code PUBLIC), each connection cycling over 64 entries.
local mode = os.getenv("MODE") or "add"
local code = mode == "add" and os.getenv("PRIVATE") or os.getenv("PUBLIC")
local at, total = 0, 0
function init(args)
  at = math.random(0, 63)
end
function request()
  at = (at + 1) % 64
  total = total + 1
  if mode == "add" then
    return wrk.format("GET", "/lb/" .. code .. "/add-pipe/Entry" .. at .. "/" .. total)
  end
  return wrk.format("GET", "/lb/" .. code .. "/pipe-get/Entry" .. at)
end
