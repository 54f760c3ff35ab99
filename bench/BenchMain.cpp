// Shared main of the benchmarks that need a QCoreApplication only. The
// plug-in host's benchmarks build it with KORVEL_BENCH_HOST_EXPORTS, so
// the plug-ins they load bind this program's host exports.
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#ifdef KORVEL_BENCH_HOST_EXPORTS
#include "HostExports.h"
#endif

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifdef KORVEL_BENCH_HOST_EXPORTS
    korvel::linkHostExports();
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
