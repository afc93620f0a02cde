// The name of this device's database, for the page's handle and for a worker that reads it bare.
export const DB_NAME = "HalvorinePOSDB";
