# Minimal control file of the example basin. Today the program preprocesses
# it into run.ctl_0.$$$: symbols are replaced, comments removed, "//" joined.
$set $inputs = ./input/
$set $outputs = ./output/

[model_time]
0       start hour
1       start day
1       start month
2001    start year
24      end hour
31      end day
12      end month
2001    end year

[zone_grid]
$inputs//zones.asc    # zone grid
