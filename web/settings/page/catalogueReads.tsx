// What the catalogue settings read and share: the shop's services, the stock items offered to link,
// and the folder browser of the page areas.
import { useCallback, useEffect, useState } from "react";
import { loadPickerInventory, loadServices, type PickerStockItem, type ServiceNode } from "../serviceTree";
import { useSettingsParts, type ServiceBrowserProps } from "./settingsParts";

/** The shop's services, read once per shop and after each change; folders made in a browser join it. */
export function useServices(shopId: string | null) {
  const [services, setServices] = useState<ServiceNode[]>([]);
  const reload = useCallback(async () => {
    if (!shopId) return;
    setServices(await loadServices(shopId, false));
    setServices(await loadServices(shopId));
  }, [shopId]);
  useEffect(() => void reload(), [reload]);
  const add = useCallback((n: ServiceNode) => setServices((all) => (all.some((s) => s.id === n.id) ? all : [...all, n])), []);
  return { services, reload, add };
}

/** The stock items offered to link, read once per shop. */
export function usePickerInventory(shopId: string): PickerStockItem[] {
  const [stock, setStock] = useState<PickerStockItem[]>([]);
  useEffect(() => {
    let alive = true;
    void loadPickerInventory(shopId).then((rows) => alive && setStock(rows));
    return () => {
      alive = false;
    };
  }, [shopId]);
  return stock;
}

/** The folder browser of the page areas, when the page was given one. */
export function Browser({ props }: { props: ServiceBrowserProps | null }) {
  const { ServiceBrowser } = useSettingsParts();
  if (!props || !ServiceBrowser) return null;
  return <ServiceBrowser {...props} />;
}
