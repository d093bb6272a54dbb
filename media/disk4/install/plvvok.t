set type gateway
set protocol p2
set transport !x400ua
commit
quit
