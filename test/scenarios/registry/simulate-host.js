'use strict';
// Preloaded (node -r) to make this process look like another platform to the
// loader: KQ_SIMULATE_ARCH replaces process.arch, KQ_SIMULATE_LIBC=musl makes
// the process report show a musl process (no glibc, the musl loader mapped),
// which is how the loader tells the C library.
if (process.env.KQ_SIMULATE_ARCH) {
  Object.defineProperty(process, 'arch', { value: process.env.KQ_SIMULATE_ARCH });
}
if (process.env.KQ_SIMULATE_LIBC === 'musl') {
  const getReport = process.report.getReport.bind(process.report);
  process.report.getReport = (...args) => {
    const report = getReport(...args);
    // Deno's report has no header or list of shared objects of its own.
    report.header = { ...report.header };
    delete report.header.glibcVersionRuntime;
    delete report.header.glibcVersionCompiler;
    const shared = (report.sharedObjects || []).filter((f) => !/libc\.so/.test(f));
    report.sharedObjects = ['/lib/ld-musl-x86_64.so.1', ...shared];
    return report;
  };
}
