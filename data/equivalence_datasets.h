// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include "dataset.h"

// The definitions of the thirteen datasets: statements, variables and fields.
namespace EquivalenceDatasets {

DatasetDefinition odsEQVPLFI();
DatasetDefinition ODSDePr();
DatasetDefinition ODSVaRi();
DatasetDefinition ODSEnti();
DatasetDefinition ODSLoca();
DatasetDefinition ODSMerc();
DatasetDefinition ODSSilo();
DatasetDefinition odsV_CFGPLFI();
DatasetDefinition odsV_CFGESTA();
DatasetDefinition odsV_CFGMUNI();
DatasetDefinition odsEQVMUNI();
DatasetDefinition odsEQVESTA();
DatasetDefinition odsEmpresa();

} // namespace EquivalenceDatasets
