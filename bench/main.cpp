// The benchmark suite: every run shown as it ends, then the table of ratios.
#include <iostream>

#include "ratio_table.hxx"

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 2;
    }
    trevak::bench::RatioTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    table.print(std::cout);
    benchmark::Shutdown();
    return 0;
}
