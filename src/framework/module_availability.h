#pragma once

// Every part of the modules that a control file can ask for is in this
// version: no code ends a run for a part left out. Nothing is declared here.
