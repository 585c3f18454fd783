# Tavrin valley: the example basin of the project, written by tools/make_example_basin.py.
# A synthetic alpine valley of 60 x 40 cells of 100 m that drains from west to east,
# four subbasins, five land uses, three soils and a year of daily data at four stations.
# Every module has its section below; the issue that builds a module switches it on here.
#
# Run from this folder:   tavrinrx64 run.ctl
# Results go to output/ (DefaultOutputDirectory), the model log to modell_0.log.

$set $meteo = meteo/

[output_interval]
24 output control: hours between two time lines of the log
0 warning when a cell has no station within the search radius (0 = off)
1 routed discharge unit (1 = m3/s)
0 min_to_int_end [min]: the hour of a record marks the end of its time step
WriteAsciiGrids = 1
WriteDoubleGrids = 0
DefaultOutputDirectory = ./output/

[output_list]
4 number of subbasins in output list
1 upper valley
2 northern slopes of the middle valley
3 southern slopes of the middle valley
4 lower valley with the outlet

[coordinates]
47.15 geographic latitude [deg N]
9.82 geographic longitude [deg E]
15 reference meridian of the local time [deg]
0 time shift of data time to lokal time [h]

# The first variable is the model clock: the run steps through its station records.
[meteo_data_count]
6 number of meteorological variables

[meteo_names]
temperature
precipitation
air_humidity
wind_speed
sunshine_duration
global_radiation

[model_time]
24 starting hour
1 starting day
1 starting month
2019 starting year
24 end hour
31 end day
12 end month
2019 end year

[zone_grid]
zones.asc  subbasins 1 to 4, nodata outside the basin

[elevation_model]
dem.asc  elevation [m a.s.l.]

[standard_grids]
28 number of standard grids
lake_codes.asc lake_codes fillcode = 0 readcode = 1  # the lake's number on its cells
max_ponding.asc max_ponding_storage fillcode = 0 readcode = 1  # most ponding water [m]: the lake's top less the ground
irrigation_codes.asc irrigation_codes fillcode = 0 readcode = 1  # irrigation types of [irrigation_table], 0 = none
landuse.asc landuse fillcode = 0 readcode = 1  # codes of [landuse_table]
albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2  # filled; the land-use table sets it per layer
soil.asc soil_types fillcode = 0 readcode = 1  # codes of [soil_table]
zones.asc zonegrid_soilmodel fillcode = 0 readcode = 1  # zones of the soil model
slidefraction1.asc slidefraction1 fillcode = 0 readcode = 1  # snow slides: share toward the northern neighbour (row - 1)
slidefraction2.asc slidefraction2 fillcode = 0 readcode = 1  # western neighbour (column - 1)
slidefraction3.asc slidefraction3 fillcode = 0 readcode = 1  # eastern neighbour (column + 1)
slidefraction4.asc slidefraction4 fillcode = 0 readcode = 1  # southern neighbour (row + 1)
deposition_index.asc deposition_index fillcode = 0 readcode = 1  # snow drift: no extra deposition
surfstor.asc SurfStorSiltingUp fillcode = 0 readcode = 0 defaultValue = 0  # water on the surface, for silting-up
ice_firn.asc ice_firn fillcode = 0 readcode = 1  # static glacier: 1 ice, 2 firn, 0 no glacier
thaw_coefficient.asc ThawCoeffPermaFrost fillcode = 0 readcode = 1  # permafrost above 1900 m [m/d^0.5]
thaw_depth.asc PermafrostThawDepth fillcode = 0 readcode = 1  # thaw depth below the surface [m]
flow_times.asc flow_times fillcode = 0 readcode = 1  # flow time to the subbasin outlet [s]; the soil model turns it into flow-time zones
tracer_input.asc concflux_tracer_1_input fillcode = 0 readcode = 0 defaultValue = 1.0  # chloride in the precipitation [mg/l], the same everywhere
aquifer_thickness.asc aquifer_thickness_1 fillcode = 0 readcode = 1  # groundwater layer 1: the soil profile depth [m]
gw_conductivity.asc gw_k_x_1 fillcode = 0 readcode = 1  # lateral conductivity of layer 1 [m/s]
gw_conductivity.asc gw_k_y_1 fillcode = 0 readcode = 1  # the same in the y direction [m/s]
gw_storage.asc gw_storage_coeff_1 fillcode = 0 readcode = 1  # drainable porosity; the soil renews it every sub-step
gw_fixed_head.asc gw_boundary_fix_h_1 fillcode = 0 readcode = 1  # fixed heads at the outlet [m], nodata = free
gw_fixed_flux.asc gw_boundary_fix_q_1 fillcode = 0 readcode = 0 defaultValue = -9999  # fixed fluxes [m/s]: none
river_links.asc river_links fillcode = 0 readcode = 1  # the subbasin of a river cell, nodata off the river
river_depth.asc river_depth fillcode = 0 readcode = 1  # depth of the river bed below the surface [m]
river_width.asc river_width fillcode = 0 readcode = 1  # river width [m]
kolmation.asc kolmation fillcode = 0 readcode = 1  # leakage coefficient of the river bed [1/s]

[variable_grids]
0 number of variable grids

[region_transition_distance]
1000 transition distance between regression regions [m]

[soil_surface_groundwater_substeps]
1 sub-steps of soil, surface routing and groundwater per time step

# Spin-up is off; the hydrologic response units are classified all the same, by
# elevation bands of 250 m and soil type (written to the working directory).
[SpinUp]
0 SpinUp switch
0 doTemperaturePreSpinUp
1 repeatCnt: repetitions of the period
2 numGrids: grids that classify hydrologic response units
elevation_model 250 linear
soil_types 1 linear

# One conservative substance: chloride, 1 mg/l in the precipitation and in the
# water of the soil and the groundwater at the start. It does not decay and
# stays in the soil when water evaporates (held as an amount per m2). Its
# statistics ("chl" and the first five characters of the module) and its
# storages at the end of the run (write code 3) go to output/.
[substance_transport]
1 number of tracers
chloride non_radioactive non_evaporating min_conc = 0 max_conc = 100 mg/l soilini = 1.0 gwini = 1.0 statcode = 2001 gridcode = 3 path = ./ statext = stat gridext = grd

[ExternalCoupling]
0 Coupling mode: not coupled

[irrigation]
1 flow control parameter for irrigation
1440 time interval for irrigation [min]
irr_groundwater.stat 2001 name of the statistics of irrigation from groundwater [mm]
irr_surface_water.stat 2001 name of the statistics of irrigation from surface water [mm]

# Irrigation types: code, name, method (1 dated table, 3 soil moisture), origin
# (1 groundwater, 2 surface water), the suctions [m] at which irrigation starts
# and ends, and for the dated table the number of days and per day month, day
# and amount [mm/d].
[irrigation_table]
3
1 floor_pasture 3 1 0.8 0.6
2 river_field 1 2 0.8 0.3 6
  6 10 15
  6 24 15
  7 8 15
  7 22 15
  8 5 15
  8 19 15
3 dam_meadow 1 2 0.8 0.3 6
  6 10 15
  6 24 15
  7 8 15
  7 22 15
  8 5 15
  8 19 15

# Land uses. The fixpoint days (JulDays) carry one value per fixpoint of every
# vegetation list; AltDep shifts a fixpoint day per metre above 400 m.
# Resistances in s/m, Z0 and RootDepth in m, HReduDry in m of suction. IntercepCap
# is the leaves' storage per unit of leaf area [mm] (0.1-0.3 mm in the literature,
# the needles at the top of it); rs_evaporation, the soil surface's resistance, is
# highest under the forest's litter.
[landuse_table]
5 number of land uses
1 settlement method = VariableDayCount {
  RootDist = 1.0; TReduWet = 0.95; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.2;
  JulDays = 1 110 170 280 366;
  Albedo = 0.18 0.18 0.18 0.18 0.18;
  rsc = 150 120 100 120 150;
  rs_interception = 20 20 20 20 20;
  rs_evaporation = 400 400 400 400 400;
  LAI = 0.6 1.0 1.4 1.0 0.6;
  Z0 = 0.8 0.8 0.8 0.8 0.8;
  VCF = 0.3 0.35 0.4 0.35 0.3;
  RootDepth = 0.3 0.3 0.3 0.3 0.3;
  AltDep = 0.025 0.025 0 -0.025 -0.025;
  SR_cultivation = other;
  SR_K_ST = 40;
}
2 grassland method = VariableDayCount {
  RootDist = 1.0; TReduWet = 0.95; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.2;
  JulDays = 1 105 135 240 300 366;
  Albedo = 0.23 0.2 0.18 0.18 0.2 0.23;
  rsc = 120 90 60 60 90 120;
  rs_interception = 20 20 20 20 20 20;
  rs_evaporation = 300 300 300 300 300 300;
  LAI = 0.8 1.5 4.0 4.0 2.0 0.8;
  Z0 = 0.02 0.03 0.08 0.08 0.04 0.02;
  VCF = 0.6 0.75 0.95 0.95 0.8 0.6;
  RootDepth = 0.25 0.3 0.4 0.4 0.3 0.25;
  AltDep = 0.025 0.025 0.025 -0.025 -0.025 -0.025;
  SR_cultivation = conserving;
  SR_K_ST = 15; SR_ResidCovrg = 0.6 0.7 0.9 0.9 0.8 0.6;
}
3 arable_land method = VariableDayCount {
  RootDist = 1.0; TReduWet = 0.95; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.2;
  JulDays = 1 100 140 190 220 290 366;
  Albedo = 0.23 0.22 0.2 0.18 0.2 0.23 0.23;
  rsc = 250 200 80 50 120 250 250;
  rs_interception = 20 20 20 20 20 20 20;
  rs_evaporation = 150 150 200 250 200 150 150;
  LAI = 0.3 0.5 2.5 4.5 2.0 0.3 0.3;
  Z0 = 0.01 0.01 0.05 0.1 0.05 0.01 0.01;
  VCF = 0.1 0.2 0.7 0.95 0.6 0.1 0.1;
  RootDepth = 0.1 0.15 0.4 0.7 0.5 0.1 0.1;
  AltDep = 0.025 0.025 0.025 0 -0.025 -0.025 -0.025;
  SoilTillage = 95 285;
  SR_cultivation = nonconserving;
  SR_K_ST = 20; SR_StemDiameter = 0 0 0.004 0.008 0.008 0 0; SR_CropDistX = 0.15; SR_CropDistY = 0.3;
}
4 coniferous_forest method = VariableDayCount {
  RootDist = 0.8; TReduWet = 0.95; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.3;
  JulDays = 1 120 180 270 366;
  Albedo = 0.11 0.11 0.12 0.11 0.11;
  rsc = 110 90 75 90 110;
  rs_interception = 10 10 10 10 10;
  rs_evaporation = 600 600 600 600 600;
  LAI = 7.0 7.5 8.0 7.5 7.0;
  Z0 = 1.5 1.5 1.5 1.5 1.5;
  VCF = 0.9 0.9 0.9 0.9 0.9;
  RootDepth = 0.9 0.9 0.9 0.9 0.9;
  AltDep = 0.025 0.025 0 -0.025 -0.025;
  SR_cultivation = other;
  SR_K_ST = 5;
}
5 alpine_meadow method = VariableDayCount {
  RootDist = 1.2; TReduWet = 0.95; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.2;
  JulDays = 1 150 190 240 280 366;
  Albedo = 0.25 0.22 0.2 0.2 0.22 0.25;
  rsc = 150 120 80 80 120 150;
  rs_interception = 20 20 20 20 20 20;
  rs_evaporation = 300 300 300 300 300 300;
  LAI = 0.5 0.8 2.5 2.5 1.0 0.5;
  Z0 = 0.01 0.01 0.03 0.03 0.02 0.01;
  VCF = 0.5 0.6 0.85 0.85 0.7 0.5;
  RootDepth = 0.15 0.2 0.3 0.3 0.2 0.15;
  AltDep = 0.025 0.025 0.025 -0.025 -0.025 -0.025;
  SR_cultivation = conserving;
  SR_K_ST = 12; SR_ResidCovrg = 0.5 0.5 0.8 0.8 0.7 0.5;
}

# One land-use layer per cell: no [multilayer_landuse] section.

# Soils: three horizons of 3, 4 and 5 numerical layers (12 for every soil).
# ksat [m/s], alpha [1/m], thickness [m] of a layer of each horizon, van Genuchten
# parameters per horizon; PMacroThresh and MacroCapacity in mm/h.
[soil_table]
3 number of soil types
1 alluvial_loam method = MultipleHorizons {
  ksat_topmodel = 5e-6; FCap = 32; mSB = 42; suction = 250;
  layers = 3 4 5;
  thickness = 0.05 0.1 0.2;
  ksat = 4e-6 2.5e-6 1e-6;
  theta_sat = 0.45 0.43 0.4;
  theta_res = 0.08 0.078 0.07;
  alpha = 3.2 3.6 3.0;
  Par_n = 1.5 1.56 1.45;
  k_recession = 0.8 0.8 0.8;
  GrainSizeDist = 0.40 0.40 0.20 0 0 0 0;
  PMacroThresh = 8; MacroCapacity = 4; CapacityRedu = 0.8; MacroDepth = 0.8;
  maxratio = 1000; MaxInterflowDepth = 2; EvapMaxDepth = 0.15;
}
2 slope_cambisol method = MultipleHorizons {
  ksat_topmodel = 1.5e-5; FCap = 26; mSB = 36; suction = 300;
  layers = 3 4 5;
  thickness = 0.05 0.1 0.2;
  ksat = 2e-5 1.2e-5 5e-6;
  theta_sat = 0.43 0.41 0.38;
  theta_res = 0.065 0.065 0.06;
  alpha = 7.5 7.5 6.0;
  Par_n = 1.89 1.89 1.7;
  k_recession = 0.7 0.7 0.7;
  GrainSizeDist = 0.55 0.30 0.10 0.05 0 0 0;
  PMacroThresh = 10; MacroCapacity = 6; CapacityRedu = 0.8; MacroDepth = 1.0;
  maxratio = 1000; MaxInterflowDepth = 2; EvapMaxDepth = 0.15;
}
3 shallow_stony_soil method = MultipleHorizons {
  ksat_topmodel = 4e-5; FCap = 18; mSB = 28; suction = 350;
  layers = 3 4 5;
  thickness = 0.05 0.1 0.2;
  ThicknessScaling = 0.5;
  ksat = 5e-5 3e-5 1e-5;
  theta_sat = 0.41 0.39 0.35;
  theta_res = 0.057 0.05 0.045;
  alpha = 12.4 12.4 10.0;
  Par_n = 2.28 2.28 2.0;
  k_recession = 0.6 0.6 0.6;
  GrainSizeDist = 0.60 0.20 0.05 0.05 0.05 0.05 0;
  PMacroThresh = 15; MacroCapacity = 8; CapacityRedu = 0.9; MacroDepth = 0.4;
  maxratio = 1000; MaxInterflowDepth = 1; EvapMaxDepth = 0.1;
}

# Modules, in the order in which the model builds them. Each section begins with
# the module's switch ("flow control parameter", 0 = inactive) and its time step
# in minutes; the issue that builds a module adds its further lines here.

[RegionalSuperposition]
1 flow control parameter for regional superposition
1440 time interval for regional superposition [min]
NumberOfEntities = 1;
temperature_superposed {
  entityinputgrid = temperature; regions = 1; weights = 1.0;
  outputgrid = temperature_superposed; writecode = 53;
  outputtable = temperature_superposed.stat; statcode = 2001;
}

[precipitation_correction]
1 do_it: correct the precipitation station values for gauge losses by wind (0 = off)
0.5 threshold temperature between rain and snow [degC]
1.02 constant of the rain correction
0.01 increase of the rain correction per m/s of wind
1.10 constant of the snow correction
0.08 increase of the snow correction per m/s of wind

[radiation_correction]
1 flow control parameter for radiation correction (also slope and aspect grids)
1440 time interval for radiation correction [min]
2 method of correction: 1 shadows, 2 shadows and temperature, 3 slope only, 4 slope and temperature
corr_temperature  name of the grid of corrected temperature
0 write code of the corrected temperature
1.0 spread factor of the temperature correction
radiation_correction  name of the grid of the correction factor
53 write code of the correction factor (daily mean over the run)
shadow  name of the shadow grid
3 write code of the shadow grid (the last step)
1 number of time steps between two corrections
24 number of splittings of the time step (hourly sun positions)

[evapotranspiration]
1 flow control parameter for evapotranspiration
1440 time interval for evapotranspiration [min]
1 Methode fuer evapotranspiration: 1 Penman-Monteith, 2 Hamon, 3 Wendling, 4 Haude
# Hamon factors PEC, then Haude factors fh, January to December (numbers only on these lines)
1.0 1.0 1.0 1.0 1.1 1.2 1.2 1.2 1.1 1.0 1.0 1.0
0.22 0.22 0.22 0.29 0.29 0.28 0.26 0.25 0.23 0.22 0.22 0.22
1.0 fk - Coastfactor (WENDLING) for evapotranspiration
etp.asc  Name of the ETP-Grids for evapotranspiration
3 Writegrid ETP for evapotranspiration (the last step)
etp.stat 2001  Name of ETP-stat.file for evapotranspiration, zone means every step
etr.asc  Name of the ETR-Grids for evapotranspiration
3 Writegrid ETR for evapotranspiration
etr.stat 2001  Name of the ETR-stat.file for evapotranspiration
evap.asc  Name of the evaporation_potential-grid for evapotranspiration
3 Writegrid EVAP for evapotranspiration
evap.stat 2001  Name of the evaporation_potential-stat.files for evapotranspiration
evar.asc  Name of the evaporation_real grid for evapotranspiration
3 Writegrid evaporation real for evapotranspiration
evar.stat 2001  Name of the evaporation_real-stat.files for evapotranspiration
snowev.asc  Name of the snow evaporation grid for evapotranspiration
3 Writegrid snow evaporation for evapotranspiration
snowev.stat 2001  Name of the evaporation_real-stat.files (snow evaporation) for evapotranspiration
eip.asc  Name of the EIP-Grids for evapotranspiration
3 Writegrid ETP (interception) for evapotranspiration
eip.stat 2001  Name of EIP-stat.file for evapotranspiration
rgex.stat 2001  Name of the RGEX-stat.file for evapotranspiration
0.23 0.52 0.0 0.25  a0 a1 a2 a3: global / clear-sky radiation of the relative sunshine
0.072 -0.808 1.749 -0.239  c0 c1 c2 c3: relative sunshine of the radiation ratio
0.75 0.05  mean and amplitude of the clear-sky transmissivity
1000  height scale of the daily temperature amplitude [m]
3.5 4.0 5.0 6.0 6.5 7.0 7.0 6.5 6.0 5.0 4.0 3.5  monthly temperature amplitude, January to December [K]
0.6 0.1  amplitude_fraction_day and annual variability
cloudiness.stat 2001

# The snow model: energy balance with slides (method 6); the slope comes from
# the radiation correction, the cloudiness and the slope's radiation from
# evapotranspiration.
[snow_model]
1 flow control parameter for the snow model
1440 time interval for the snow model [min]
6 method: 6 = energy balance with snow slides
1.0 transzone: width of the rain/snow transition [K]
0.5 T0R: threshold temperature between rain and snow [degC]
0.0 T0: threshold temperature of snow melt [degC]
0.1 CWH: liquid water holding capacity of the pack
0.05 CRFR: refreezing coefficient
2.5 C0: degree-day factor [mm/degC/day]
1.5 C1: temperature-wind factor
0.5 C2: wind factor
0.005 z0: roughness length [m]
1.0 RMFMIN: minimum radiation melt factor
3.0 RMFMAX: maximum radiation melt factor
0.45 ALBsnow_min
0.90 ALBsnow_max
rain.asc  Name of the rain-grid for snow
0 Writegrid of rain-grid
rain.stat 2001  Name of the rain statistics
snow.asc  Name of the snow grid
0 Writegrid of the snow grid
snow.stat 2001  Name of the snow statistics
snowdays.asc  Name of the snowdays grid
3 Writegrid of the snowdays grid (the last step)
snowdays.stat 2001  Name of the snowdays statistics
snowage.asc  Name of the snow age grid
3 Writegrid of the snow age grid
snowage.stat 2001  Name of the snow age statistics
snowalbedo.stat 2001  name of the albedo statistics
qsnow.asc  Name of the snow outflow grid
23 Writegrid of the snow outflow grid (the last step and the yearly sum)
qsnow.stat 2001  Name of the snow outflow statistics
qmelt.asc  Name of the snow melt only outflow grid
0 Writegrid of the snow melt only outflow grid
qmelt.stat 2001  Name of the snow melt only outflow statistics
ssto.asc  Name of the snow storage grids
3 Writegrid of the snow storage grids
lsto.asc  Name of the liquid storage grids
3 Writegrid of the liquid storage grids
ssto.stat 2001  Name of the total snow storage statistics
snowstorage.asc  name of the total snow storage grid
73 Writegrid of the total snow storage grid (the last step and the monthly means)
0 readgrid: 0 = start without snow, 1 = read the storage grids
snowtemp.asc  Name of the snow pack temperature grid
3 Writegrid of the snow pack temperature grid
snowtemp.stat 2001  Name of the snow pack temperature statistics
surftemp.asc  Name of the snow surface temperature grid
3 Writegrid of the snow surface temperature grid
surftemp.stat 2001  Name of the snow surface temperature statistics
inputmass.asc  Name of the input mass grid
3 Writegrid of the input mass grid
inputmass.stat 2001  Name of the input mass statistics
mobilemass.asc  Name of the mobile mass grid
3 Writegrid of the mobile mass grid
mobilemass.stat 2001  Name of the mobile mass statistics
deposition.asc  Name of the deposition grid
3 Writegrid of the deposition grid
deposition.stat 2001  Name of the deposition statistics
60 maximum slope for deposition [deg]
2000 maximum deposition factor [mm]
40 minimum slope for slides [deg]
0.5 slide mass fraction
1.0 incoming long wave radiation correction factor
1.0 outgoing long wave radiation correction factor

# The static glacier of the highest cells of subbasin 1 (grid ice_firn): ice and
# firn melt by a temperature index corrected by the interpolated global
# radiation (Glacier-Method 2) once the snow on them is gone; the melt of each
# subbasin passes three linear storages.
[ice_firn]
2 Glacier-Method for the snow model: 2 = static glacier, t-index with radiation
6.0 DDFice  for the snow model [mm/degC/day]
4.0 DDFfirn for the snow model [mm/degC/day]
3.0 DDFsnow for the snow model [mm/degC/day]
1.5 MF  for the snow model: melt factor of the radiation index [mm/degC/day]
0.0004 Aice_min for the snow model [mm/degC per Wh/m2]
0.0008 Aice_max for the snow model
0.0002 Asnow_min for the snow model
0.0005 Asnow_max for the snow model
10 kice_els for the snow model: recession constant of ice melt [steps]
20 kfirn_els of the snow model [steps]
5 ksnow_els for the snow model [steps]
0 initial Qice_els for the snow model [mm]
0 initial Qfirn_els of the snow model [mm]
0 initial Qsnow_els for the snow model [mm]
firnmelt.asc  name of the firn grid for the snow model
23 write code for firn grid for the snow model (the last step and the yearly sum)
qfirn.stat 2001  name of the qfirn-statistic-file for the snow model
icemelt.asc  name of the ice grid for the snow model
23 write code for ice grid for the snow model
qice.stat 2001  name of the qice-statistic-file for the snow model
qglac.stat 2001  name of the qglac-statistic-file for the snow model (snow on ice: qglac_qsgl_.stat)

# Permafrost where the grid ThawCoeffPermaFrost has a value: the thaw depth
# grows with the square root of the snow-free days and limits the roots.
[permafrost]
1 Permafrost-Method for the snow model: 1 = alpha * sqrt(snow-free days)
30 Min_Snow_Age_Refreeze for the snow model [days of snow cover]
20 Max_SWE_SnowFree for the snow model [mm]
thawdepth.stat 2001  name of thaw depth statistics file
1e-8 reduced k_sat (in m/s) of frozen ground

# Interception on every vegetation layer, evaporating at the interception
# potential of evapotranspiration (method 2); it starts with empty stores.
[interception_model]
1 flow control parameter for interception
1440 time interval for interception [min]
2 method for interception: 2 = at the potential interception evaporation
tf.asc  Name des Abflussgrids fuer interception (throughfall)
23 Writegrid Abfluss (the last step and the yearly sum)
tf.stat 2001  Name des Qstatfiles (throughfall statistics)
ei.asc  Name des EIgrids (interception evaporation)
23 Writegrid EI
ei.stat 2001  EIstatfile
si.asc  Name des SIgrids (interception storage)
3 Writegrid SI (the last step)
si.stat 2001  SIstatfile
0.25 SIdicke: storage depth where the land-use table gives no IntercepCap [mm]
0 Einleseparameter fuer Speichergrids: 0 = empty stores, 1 = read the storage grids

# Silting-up with the built-in crust parameters (method 1): only tilled land,
# the arable land use 3 with its tillage days 95 and 285, forms a crust.
[SiltingUpModel]
1 flow control parameter for silting-up
1440 time interval for silting-up [min]
1 method for silting-up: 1 = built-in parameters
sdisp.stat 2001  name of the statistics for silting disposition SDISP
qdsu.stat 2001  name of the statistics for direct runoff from silting up model (QDSU)
sdisp.asc  name of the silting-up-disposition-grid
3 Writegrid for silting-up-disposition-grid
rainpause.asc  name of the RAINPAUSE-grid
3 Writegrid for RAINPAUSE-grid
ekin.asc  name of the EKIN-grid
3 Writegrid for EKIN-grid
tsbb.asc  name of the TSBB-grid
3 Writegrid for TSBB-grid
qdsu.asc  name of the QDSU-grid
23 Writegrid for QDSU-grid (the last step and the yearly sum)
1 2 3 4  subbasin codes of the rain-pause row
0.25 0.25 0.25 0.25  minimum rain pause per subbasin [d] (6 h)
0 read control parameter for storage grids: 0 = start afresh, 1 = read them

[unsatzon_model]
1 flow control parameter for the unsaturated zone (switched on)
1440 time interval for the unsaturated zone [min]
2 methode of the unsaturated zone: 2 = finite differences with a fixed time step
1 surface water interaction parameter: exfiltration into the rivers (infiltration needs the river flow of routing)
1 pond parameter: ponding up to max_ponding_storage (only on the lake)
0 drainage parameter: no tile drains
0 clay parameter: no clay layer
1e-8 k_sat. for clay [m/s] (unused without a clay layer)
1.05 ini_gw_level: the cold start's water table below floor(11 / 1.05) + 1 = 11 of the 12 layers
uz_qdrain.stat 2001 name of the QDRAINstatfiles (drainage discharge), write code
uz_gwstand.stat 2001 name of the GWSTANDstatfiles (groundwater level below the surface), write code
uz_gwn.stat 2001 name of the GWNstatfiles (groundwater recharge), write code
uz_sb1.stat 2001 name of the SB_1_statfiles (relative soil moisture of the root zone), write code
uz_sb2.stat 2001 name of the SB_2_statfiles (soil moisture of the profile), write code
uz_root.stat 2001 name of the ROOTstatfiles (root depth), write code
uz_infex.stat 2001 name of the INFEXstatfiles (infiltration excess), write code
uz_pond.stat 2001 name of the PONDstatfiles (ponding water), write code
uz_qd.stat 2001 name of the QDstatfiles (direct runoff), write code
uz_qi.stat 2001 name of the QIstatfiles (interflow), write code
uz_qb.stat 2001 name of the QBstatfiles (baseflow), write code
uz_qg.stat 2001 name of the Qgstatfiles (total runoff), write code
uz_gwin.stat 2001 name of the GWINstatfiles (re-infiltration from rivers (with groundwater)), write code
uz_gwex.stat 2001 name of the GWEXstatfiles (exfiltration into rivers (with groundwater)), write code
uz_macro.stat 2001 name of the MACROstatfiles (macropore infiltration), write code
uz_infilt.stat 2001 name of the INFILTstatfiles (total infiltration), write code
uz_sb05.asc name of the SB05 output (relative soil moisture of the root zone)
0 write code of SB05
uz_sb1.asc name of the SB1_ output (soil moisture of the profile)
0 write code of SB1_
uz_root.asc name of the WURZ output (root depth)
0 write code of WURZ
uz_theta.stk name of the Theta output (water content per layer (stack; read with read control 1 or 3))
0 write code of Theta
uz_hh.stk name of the hh output (hydraulic head per layer (stack))
0 write code of hh
uz_hgeo.stk name of the hgeo output (layer elevations (stack))
0 write code of hgeo
uz_qbottom.stk name of the qunten output (flux through the bottom of each layer (stack))
0 write code of qunten
uz_gwstand.asc name of the GWSTAND output (groundwater depth (read with read control 1, 2 or 3))
0 write code of GWSTAND
uz_gwtheta.asc name of the GWtheta output (water content above the groundwater surface)
0 write code of GWtheta
uz_gwn.asc name of the GWN output (groundwater recharge)
0 write code of GWN
uz_gwlevel.asc name of the GWLEVEL output (layer of the groundwater surface)
0 write code of GWLEVEL
uz_qdrain.asc name of the QDRAIN output (drainage discharge)
0 write code of QDRAIN
uz_saturation.asc name of the Satt-Merker output (saturation marker of the infiltration)
0 write code of Satt-Merker
uz_infex.asc name of the INFEX output (infiltration excess)
0 write code of INFEX
uz_qd.asc name of the QD output (direct runoff)
0 write code of QD
uz_qi.asc name of the QI output (interflow)
0 write code of QI
uz_baseflow.asc name of the DELTAGW output (baseflow)
0 write code of DELTAGW
uz_gwin.asc name of the GWIN output (re-infiltration from rivers)
0 write code of GWIN
uz_gwex.asc name of the GWEX output (exfiltration into rivers)
0 write code of GWEX
uz_pond.asc name of the POND output (ponding water)
0 write code of POND
uz_uprise.asc name of the GWN-Uprise output (capillary rise)
0 write code of GWN-Uprise
uz_percolation.asc name of the GWN-PERCOL output (percolation)
0 write code of GWN-PERCOL
uz_macropore.asc name of the MACROPORE-Infiltration output (macropore infiltration)
0 write code of MACROPORE-Infiltration
uz_irrigation.asc name of the IRRIG output (irrigation water)
0 write code of IRRIG
0 0 control_row/column for control point: none
uz_qbottom.txt name of the Qbottom-file of the control point
uz_theta.txt name of the Theta-file of the control point
uz_hhyd.txt name of the hhyd-file of the control point
uz_other.txt name of the Otherdata file of the control point
uz_etr.txt name of the etr-detail file of the control point
uz_interflow.txt name of the interflow file of the control point
1 4 subbasin codes: subbasins 2 and 3 take the values of subbasin 1
10 12 kelsqd: retention constant of direct runoff [h]
80 100 kelsqi: retention constant of interflow [h]
1.5 1.5 channel network density
400 500 kelsqlat: recession constant of baseflow
0.2 0.2 QB-Red.Faktor: maximum baseflow without a groundwater model
0.1 0.1 SnowRunoff_fraction: surface runoff fraction of snowmelt
0 readgrid, the soil's read control for its storage grids: 0 = cold start
storage.txt name of the storage content file (written as storage.txt_0)

# Soil temperatures move with the water: implicit conduction (method 11), the
# lower boundary 12 deg C at sea level falling by 0.007 K/m, the preset thermal
# constants; frozen water slows the soil water.
[heat_transfer]
1 switch: heat transfer on
11 method of heat transfer modelling: implicit conduction
0 (read, not used)
0 (read, not used)
12 dTModLowBoundBase: lower-boundary temperature at elevation 0 [deg C]
-0.007 dTModLapseRate [K/m]
800 dTModCDrySoil: heat capacity of dry soil [J/(kg K)]
1500 dTModRhoDrySoil: density of dry soil [kg/m3]
0.58 dTModLamDrySoil: thermal conductivity of dry soil [W/(m K)]
1e-10 dTModKmin: least hydraulic conductivity of frozen soil [m/s]
0.5562 dTModLamWat [W/(m K)]
2.33 dTModLamIce [W/(m K)]
4187 dTModCWater [J/(kg K)]
1940 dTModCIce20: ice at -20 deg C [J/(kg K)]
2090 dTModCIce0: ice at 0 deg C [J/(kg K)]
334000 dTModLatHeat [J/kg]
1000 dTModRhoWater [kg/m3]
1.22 dTModFactor: scale of the liquid-fraction tables
0.5 dTModSEForStat: liquid fraction below which a layer counts as frozen
60 dTModShortestStep [s]
1800 dTModLongestStep [s]
1 dTModNFactorFreezing
1 dTModNFactorThawing
uz_temperature.txt name of the temperature-file of the control point
uz_thaw.stat 2001 name of the temperstatfiles (thaw depth), write code
uz_temperature.stk name of the temper-stacks (soil temperature per layer (read with read control 1 or 3))
0 Writecode temper
uz_thawdepth.asc name of the thawdepth-grid (thaw depth)
0 Writecode thawdepth

[lake_model]
1 flow control parameter for lakes: SP 1 is a lake on the cells of lake_codes
1 initialization method for lakes: 1 = the grids stay as they are
0.08 Albedo_OpenWater for lakes
0.001 z0_OpenWater for lakes [m]
0 readgrids for lakes: 0 = the lake starts from the reservoir's V0

# The direct runoff flows over the land to the river cells (method 1: the water
# spreads over the lower neighbours), its share of each subbasin and the
# interflow pass the flow-time zones of flow_times and the linear storages of
# kelsqd and kelsqi; the total runoff, with the baseflow and the glacier runoff,
# is the subbasins' runoff for routing. The line of the surface storage
# statistics holds its name and write code only: the word after them is the
# name of the storage-content file, which surface routing shares with the soil.
[SurfaceRoutingModel]
1 flow control parameter for surface routing
1440 time interval for surface routing [min]
1 method for flowpath-calculation (1 = water spread over the lower neighbours)
sr_qd.stat 2001 name of the statistics for direct runoff from surface routing (QDSR)
sr_qi.stat 2001 name of the statistics for interflow from surface routing (QISR)
sr_qb.stat 2001 name of the statistics for baseflow from surface routing (QBSR)
sr_qg.stat 2001 name of the statistics for total runoff from surface routing (QGSR)
sr_velocity.stk name of the surface-routing-velocity-stack, [m/s]
0 Writegrid for surface-routing-velocity-stack, (none)
sr_fluxes.stk name of the surface-routing-fluxes-stack, [m3/s]
0 Writegrid for surface-routing-fluxes-stack, (none)
0.001 maximum iteration error for A_NL [m] in SurfaceRoutingModel
20 maximum iteration steps for A_NL in SurfaceRoutingModel
1e-7 maximum iteration error [m/s] for velocity in SurfaceRoutingModel
50 maximum iteration steps for velocity in SurfaceRoutingModel
600 minimum sub time step [s] in SurfaceRoutingModel
3600 maximum sub time step [s] in SurfaceRoutingModel
0.002 minimum flow depth to take into account the roughness of the crops [m] in SurfaceRoutingModel
1 Concentration factor [1/1] in SurfaceRoutingModel (no concentration)
0 read control of surface routing for its storage-content section: 0 = start afresh
sr_storage.stat 2001
storage.txt name of the storage content file (written as storage.txt_0)

# One aquifer layer, the saturated part of the soil columns: its head is the
# soil's water table at the start of every sub-step, the lateral flow between
# the cells is solved by over-relaxation with an adaptive factor, and what it
# takes from a cell or gives to it is the soil's baseflow of the next sub-step.
# Water leaves through the fixed heads at the outlet and into the rivers.
[groundwater_flow]
1 flow control parameter for groundwater flow
1440 time interval for groundwater flow [min]
0 method in groundwater_flow (not used)
500 maxiter in groundwater_flow: sweeps per layer and sub-step at most
1e-6 maxerror_allowed in groundwater_flow: largest head change of the last sweep [m]
1.0 alpha in groundwater_flow: weight of the new heads (fully implicit)
0 sor-parameter in groundwater_flow: 0 = adaptive relaxation factor
0 grid read parameter in groundwater_flow: 0 = heads from the soil's groundwater depth
1 number of layers in groundwater_flow
0 0 control_row/column for control point fluxes in groundwater_flow: none
gw_control_point.txt name of the control point file  groundwater_flow
1 Use-Pond-Flag: the lake's ponds
gw_head.asc name of grid with hydraulic heads in groundwater_flow (layer 1)
3 Writegrid (hydraulic heads) in groundwater_flow: the last step (gw_head_old.asc the start heads)
gw_qx.asc name of grid with x-transmissivities in groundwater_flow: the flow towards the east [m/s]
3 Writegrid x-transmissivities in groundwater_flow
gw_qy.asc name of grid with y-transmissivities in groundwater_flow: the flow towards the south [m/s]
3 Writegrid y-transmissivities in groundwater_flow
gw_balance.asc name of grid with balances in groundwater_flow: residue of the sub-step [mm]
3 Writegrid balances in groundwater_flow

# Routing: one description carries the whole basin to the outlet of subbasin 4.
# The ten values of an entry: storage constants kh and kv [h], widths B and Bv [m] of the
# main channel and its flood plains, bank depth T [m], Strickler coefficients M and Mv,
# slope I, length L [m] and the area AE [km2] that drains through the reach.
#   OL 1, the upper valley's river through the middle valley: kh=0.5 kv=0.5 B=3 Bv=30 T=0.8 M=25 Mv=10 I=0.0485 L=3810 AE=5.65
#   SUMTRIB 2&3, the middle slopes as one reach: kh=0.5 kv=0.5 B=4 Bv=30 T=1 M=25 Mv=10 I=0.0503 L=1755 AE=6.31
#   ZL 1, a stream from outside the basin, daily values of routing/inflow.txt: kh=0.5 kv=0.5 B=1.5 Bv=10 T=0.5 M=25 Mv=10 I=0.03 L=1000 AE=2
# Tables from 1 to 10000 l/s/km2 in 20 intervals, one routing interval per day.
# A description must not hold its six keywords (upper case) in its remarks.
[routing_model]
1 flow control parameter for routing
1440 time interval for routing [min]
1 10000 20 1  table range [l/s/km2], intervals and routing sub-intervals
qrouted.stat 2001 name of the Qstatfiles for routing: routed discharge per subbasin [m3/s]
routing/observed.txt name of the observed discharge file for routing (synthetic, at the outlet)
1 number column descriptors for routing
4 1 subbasin 4 (the outlet) is column 1 of the observed file
30 Zeitoffset fuer Beginn der R-square-Berechnung fuer routing
TG 1 area=5.65 factor=1
AL 2 (transfer = intern_with_rule_from_reservoir)
SP 1 (file = upper_dam.txt V0 = 150000 C0 = 1 0 0 0 0 0 0 0 0 dTmin = 60)
TG 4 area=15.66 factor=1
OL 1 kh=0.5 kv=0.5 B=3 Bv=30 T=0.8 M=25 Mv=10 I=0.0485 L=3810 AE=5.65
SUMTRIB 2&3 kh=0.5 kv=0.5 B=4 Bv=30 T=1 M=25 Mv=10 I=0.0503 L=1755 AE=6.31
ZL 1 inflow=extern routing/inflow.txt 3 5 kh=0.5 kv=0.5 B=1.5 Bv=10 T=0.5 M=25 Mv=10 I=0.03 L=1000 AE=2
ZL 2 inflow=intern kh=0.5 kv=0.5 B=1 Bv=1 T=1 M=25 Mv=10 I=0.05 L=1500 AE=5.65
AL 1 (supply = extern water_supply.txt 0.05 0.5 0.02 m3/s)
end of the routing descriptions
[abstraction_rule_reservoir_1]
4 1 121 274
0 0 0 0
100000 0.08 0.03 0.06
300000 0.2 0.08 0.15
500000 0.6 0.4 0.5
release on every day
at every hour
of the year

[abstraction_rule_abstraction_2]
4
0 0
50000 0
150000 0.05
400000 0.1
TargetCap = 50
WeekDays = 12345
start_hour = 0
stop_hour = 24



[special_output]
1 flow control parameter for point output
1440 time interval for point output [min]
numfiles = 1;
temperature points {
  header = daily_temperature; filename = points_temperature.txt;
  entity { ID = temperature; Symbol = T; Xcoords = 614550, 612950; Ycoords = 5197050, 5196950; }
  entity { ID = [elevation_model]; Symbol = Z; Xcoords = 614550; Ycoords = 5197050; }
}

# Interpolation of the meteorological variables from the four stations of meteo/:
# temperature by the nearest station with a lapse rate, wind speed by the nearest
# station, air humidity by distance weighting along a north-east axis, the rest by
# plain distance weighting.
[temperature]
12 interpolation method: 1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] ...
$meteo//temperature.dat AdditionalColumns=0
-0.0065 lapse rate [K/m] (no inversion)
temperature  name of the result grid
53 grid write code for the result grid
1.0 scaling factor
temperature.stat 2001  statistic file and code
999 nodata value: station values outside -N..N are missing
2.0 idw weight
0.5 fraction of idw (method 3)
15000 maximum distance [m]
0 slope of the main axis of the anisotropy ellipse [deg]
1.0 anisotropy b/a
-60 lower limit of results
-60 replacement for results below the lower limit
60 upper limit of results
60 replacement for results above the upper limit
0 SzenUse: no scenario change

[precipitation]
1 interpolation method: 1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] ...
$meteo//precipitation.dat AdditionalColumns=0
none regression file (read for methods 1 to 8, used by 2 and 3 only)
precipitation  name of the result grid
23 grid write code for the result grid
1.0 scaling factor
precipitation.stat 4001  statistic file and code
999 nodata value: station values outside -N..N are missing
2.0 idw weight
0.5 fraction of idw (method 3)
15000 maximum distance [m]
0 slope of the main axis of the anisotropy ellipse [deg]
1.0 anisotropy b/a
0 lower limit of results
0 replacement for results below the lower limit
500 upper limit of results
500 replacement for results above the upper limit
0 SzenUse: no scenario change

[air_humidity]
1 interpolation method: 1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] ...
$meteo//air_humidity.dat AdditionalColumns=0
none regression file (read for methods 1 to 8, used by 2 and 3 only)
air_humidity  name of the result grid
0 grid write code for the result grid
1.0 scaling factor
air_humidity.stat 2001  statistic file and code
999 nodata value: station values outside -N..N are missing
2.0 idw weight
0.5 fraction of idw (method 3)
15000 maximum distance [m]
45 slope of the main axis of the anisotropy ellipse [deg]
0.7 anisotropy b/a
0.05 lower limit of results
0.05 replacement for results below the lower limit
1.0 upper limit of results
1.0 replacement for results above the upper limit
0 SzenUse: no scenario change

[wind_speed]
4 interpolation method: 1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] ...
$meteo//wind_speed.dat AdditionalColumns=0
none regression file (read for methods 1 to 8, used by 2 and 3 only)
wind_speed  name of the result grid
0 grid write code for the result grid
1.0 scaling factor
wind_speed.stat 2001  statistic file and code
999 nodata value: station values outside -N..N are missing
2.0 idw weight
0.5 fraction of idw (method 3)
15000 maximum distance [m]
0 slope of the main axis of the anisotropy ellipse [deg]
1.0 anisotropy b/a
0.1 lower limit of results
0.1 replacement for results below the lower limit
60 upper limit of results
60 replacement for results above the upper limit
0 SzenUse: no scenario change

[global_radiation]
1 interpolation method: 1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] ...
$meteo//global_radiation.dat AdditionalColumns=0
none regression file (read for methods 1 to 8, used by 2 and 3 only)
global_radiation  name of the result grid
0 grid write code for the result grid
1.0 scaling factor
global_radiation.stat 2001  statistic file and code
9000 nodata value: station values outside -N..N are missing
2.0 idw weight
0.5 fraction of idw (method 3)
15000 maximum distance [m]
0 slope of the main axis of the anisotropy ellipse [deg]
1.0 anisotropy b/a
0 lower limit of results
0 replacement for results below the lower limit
9000 upper limit of results
9000 replacement for results above the upper limit
0 SzenUse: no scenario change

[sunshine_duration]
1 interpolation method: 1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] ...
$meteo//sunshine_duration.dat AdditionalColumns=0
none regression file (read for methods 1 to 8, used by 2 and 3 only)
sunshine_duration  name of the result grid
0 grid write code for the result grid
1.0 scaling factor
sunshine_duration.stat 2001  statistic file and code
999 nodata value: station values outside -N..N are missing
2.0 idw weight
0.5 fraction of idw (method 3)
15000 maximum distance [m]
0 slope of the main axis of the anisotropy ellipse [deg]
1.0 anisotropy b/a
0 lower limit of results
0 replacement for results below the lower limit
1 upper limit of results
1 replacement for results above the upper limit
0 SzenUse: no scenario change


