# Control file of the example basin: a small synthetic valley of three
# subbasins. Every module is switched off until this version computes it;
# without meteorological variables the run has a single step. The grids
# derived from the zone grid and the elevation model, and the statistics,
# are written to ./output/.

[output_interval]
24      hours of the time line
0       search radius warning
0       unused
0       min_to_int_end
WriteAsciiGrids = 1
DefaultOutputDirectory = ./output/

[output_list]
0       subbasins of the list statistics

[coordinates]
47.5    latitude
8.5     longitude
15      reference meridian
0       time shift of data time to lokal time

[meteo_data_count]
0

[meteo_names]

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
zones.asc    # zone grid

[elevation_model]
dem.asc      # elevation model

[standard_grids]
1
dem.asc elevation fillcode = 0 statfile = elevation.stat statcode = 2001

[variable_grids]
0

[landuse_table]
0

[soil_table]
0

[region_transition_distance]
1000

[substance_transport]
0       number of tracers in substance transport

[RegionalSuperposition]
0       flow control parameter for RegionalSuperposition
1440    time interval for RegionalSuperposition

[precipitation_correction]
0       do_it fuer precipitation correction
0       Grenztemperatur fuer
1       Konstante Regen fuer
0       Anstieg Regen fuer
1       Konstante Schnee fuer
0       Anstieg Schnee fuer

[radiation_correction]
0       flow control parameter for radiation_correction
1440    time interval for radiation_correction

[evapotranspiration]
0       flow control parameter for evapotranspiration
1440    time interval for evapotranspiration

[snow_model]
0       flow control parameter for snow_model
1440    time interval for snow_model

[interception_model]
0       flow control parameter for interception_model
1440    time interval for interception_model

[SiltingUpModel]
0       flow control parameter for SiltingUpModel
1440    time interval for SiltingUpModel

[unsatzon_model]
0       flow control parameter for unsatzon_model
1440    time interval for unsatzon_model

[SurfaceRoutingModel]
0       flow control parameter for SurfaceRoutingModel
1440    time interval for SurfaceRoutingModel

[irrigation]
0       flow control parameter for irrigation
1440    time interval for irrigation

[groundwater_flow]
0       flow control parameter for groundwater_flow
1440    time interval for groundwater_flow

[routing_model]
0       flow control parameter for routing_model
1440    time interval for routing_model
