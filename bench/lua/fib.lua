-- Recursive Fibonacci, as bench/mudlib/w/fib.c.
local short = arg[1] == "short"

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

print("result fib " .. fib(short and 20 or 31))
