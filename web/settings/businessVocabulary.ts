// The words a shop's business type uses for its jobs, items and examples.

export interface RepairExtra {
  key: string;
  label: string;
  commissionable: boolean;
}

export interface BusinessVocabulary {
  navLabel: string;
  jobSingular: string;
  jobPlural: string;
  itemType: string;
  idFieldLabel: string;
  idFieldPlaceholder: string;
  ticketLabel: string;
  inventoryExample: string;
  exampleMake: string;
  exampleModel: string;
  exampleColour: string;
  exampleIssue: string;
  exampleJobItems: string[];
  defaultCategories: string[];
  defaultExtras: RepairExtra[];
  showRepairsModule: boolean;
  dashboardStatLabel: string;
  posSearchPlaceholder: string;
  shopNamePlaceholder: string;
}

const extras = (...pairs: [string, string][]): RepairExtra[] => pairs.map(([key, label]) => ({ key, label, commissionable: true }));

const BASE: BusinessVocabulary = {
  navLabel: "Jobs",
  jobSingular: "Job",
  jobPlural: "Jobs",
  itemType: "Item",
  idFieldLabel: "Reference",
  idFieldPlaceholder: "e.g. REF-12345",
  ticketLabel: "Work Order",
  inventoryExample: "Widget Set",
  exampleMake: "Acme",
  exampleModel: "Widget Pro",
  exampleColour: "Standard",
  exampleIssue: "General service and inspection required.",
  exampleJobItems: ["Service Kit", "Replacement Part"],
  defaultCategories: ["Part", "Tool", "Supply", "Accessories", "Other"],
  defaultExtras: extras(["warranty", "Extended Warranty"], ["express", "Express Service"]),
  showRepairsModule: true,
  dashboardStatLabel: "Active Jobs",
  posSearchPlaceholder: "Search items by name, barcode or SKU...",
  shopNamePlaceholder: "e.g. Halvorine Business",
};

const repairWords = { navLabel: "Repairs", jobSingular: "Repair", jobPlural: "Repairs", itemType: "Device" };

const BUSINESS_VOCABULARY: Record<string, BusinessVocabulary> = {
  phone_repair: {
    ...BASE,
    ...repairWords,
    idFieldLabel: "IMEI",
    idFieldPlaceholder: "e.g. 35 123402 123456 7",
    ticketLabel: "Repair Ticket",
    inventoryExample: "iPhone 15 Pro Screen",
    exampleMake: "Apple",
    exampleModel: "iPhone 14 Pro",
    exampleColour: "Space Black",
    exampleIssue: "Screen cracked, touch not working in bottom-right corner.",
    exampleJobItems: ["iPhone 14 Pro Screen", "iPhone 14 Pro Battery"],
    defaultCategories: ["Screen", "Battery", "Charging Port", "Back Glass", "Camera", "Other"],
    defaultExtras: extras(["tempered_glass", "Tempered Glass"], ["accessory", "Accessories"]),
    dashboardStatLabel: "Active Repairs",
    posSearchPlaceholder: "Search items by name, barcode or IMEI...",
    shopNamePlaceholder: "e.g. PhoneFix Pro",
  },
  electronics_repair: {
    ...BASE,
    ...repairWords,
    idFieldLabel: "Serial Number",
    idFieldPlaceholder: "e.g. SN-ABC123456",
    ticketLabel: "Repair Ticket",
    inventoryExample: "iPad Air Battery",
    exampleMake: "Sony",
    exampleModel: "PlayStation 5",
    exampleColour: "White",
    exampleIssue: "Overheating during gameplay, fan noise excessive.",
    exampleJobItems: ["Thermal Paste Replacement", "Fan Assembly"],
    defaultCategories: ["Battery", "Port", "Fan", "Screen", "Controller", "Other"],
    defaultExtras: extras(["case", "Protective Case"], ["cable", "Charging Cable"]),
    dashboardStatLabel: "Active Repairs",
    posSearchPlaceholder: "Search items by name, barcode or serial...",
    shopNamePlaceholder: "e.g. TechFix Solutions",
  },
  computer_repair: {
    ...BASE,
    ...repairWords,
    idFieldLabel: "Serial Number",
    idFieldPlaceholder: "e.g. SN-DEL12345678",
    ticketLabel: "Repair Ticket",
    inventoryExample: "MacBook Pro SSD 1TB",
    exampleMake: "Dell",
    exampleModel: "XPS 13",
    exampleColour: "Silver",
    exampleIssue: "SSD failure, system not booting. Data recovery requested.",
    exampleJobItems: ["1TB NVMe SSD", "Thermal Paste"],
    defaultCategories: ["SSD", "RAM", "Screen", "Battery", "Keyboard", "Other"],
    defaultExtras: extras(["usb_hub", "USB-C Hub"], ["sleeve", "Laptop Sleeve"]),
    dashboardStatLabel: "Active Repairs",
    posSearchPlaceholder: "Search items by name, barcode or serial...",
    shopNamePlaceholder: "e.g. PC Rescue Centre",
  },
  retail: {
    ...BASE,
    itemType: "Product",
    idFieldLabel: "SKU",
    idFieldPlaceholder: "e.g. SKU-001234",
    inventoryExample: "USB-C Cable (2m)",
    exampleMake: "",
    exampleModel: "",
    exampleColour: "",
    exampleIssue: "",
    exampleJobItems: [],
    defaultCategories: ["Accessories", "Cable", "Case", "Adapter", "Storage", "Other"],
    defaultExtras: extras(["gift_wrap", "Gift Wrapping"], ["extended_warranty", "Extended Warranty"]),
    showRepairsModule: false,
    dashboardStatLabel: "Active Orders",
    posSearchPlaceholder: "Search products by name, barcode or SKU...",
    shopNamePlaceholder: "e.g. Halvorine Retail",
  },
  general: { ...BASE, inventoryExample: "Service Toolkit", shopNamePlaceholder: "e.g. Halvorine Services" },
  vehicle_garage: {
    ...BASE,
    itemType: "Vehicle",
    idFieldLabel: "Registration",
    idFieldPlaceholder: "e.g. AB12 CDE",
    ticketLabel: "Service Ticket",
    inventoryExample: "Michelin Pilot Sport Tyre",
    exampleMake: "Ford",
    exampleModel: "Focus",
    exampleColour: "Magnetic Grey",
    exampleIssue: "Brake pads worn, tyres below legal tread depth. Full service due.",
    exampleJobItems: ["Front Brake Pads", "MOT Service"],
    defaultCategories: ["Tyre", "Brake", "Oil", "Filter", "Battery", "Other"],
    defaultExtras: extras(["valet", "Interior Valet"], ["diagnostic", "Full Diagnostic"]),
    posSearchPlaceholder: "Search parts by name, barcode or SKU...",
    shopNamePlaceholder: "e.g. Halvorine Garage",
  },
  custom: BASE,
};

export function getBusinessVocabulary(type: string | null | undefined): BusinessVocabulary {
  return (type && Object.prototype.hasOwnProperty.call(BUSINESS_VOCABULARY, type) && BUSINESS_VOCABULARY[type]) || BASE;
}
