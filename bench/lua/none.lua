-- The start-up reference of Lua, subtracted from every Lua workload.
print("result none 0")
