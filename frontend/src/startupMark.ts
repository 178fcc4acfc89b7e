// Imported first by the entry module, so its mark tells when the bundle's
// code starts to run (start-up benchmark).
performance.mark("tessavolta-script-start");
