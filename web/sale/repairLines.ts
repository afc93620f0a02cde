// The repair links of sold lines live in web/shared/ so the analytics engine below the page areas reads them too.
export * from "../shared/repairLines";
