// db/: the schema scripts per engine, the demo data and the tool that writes them.
#pragma once

class SchemaTarget;

// Data for the tool's schemas, on any engine.
namespace DemoData {

// A small, realistic data set: a few companies, code lists of tens of rows in both
// schemas, and some equivalences already mapped for the first companies.
void writeDemoData(SchemaTarget& target);

// `rows` rows in every code list and master table (codes 1 to rows) and, for company 1,
// `rows` equivalences in each of the nine tables; for benchmarks.
void writeBulkData(SchemaTarget& target, int rows);

} // namespace DemoData
