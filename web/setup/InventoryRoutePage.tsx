// The stock page as the router opens it: its "Orders" tab shows the order requests and supplier orders.
import { InventoryPage } from "../inventory/InventoryPage";
import { OrdersTab } from "../orders/OrdersTab";

export function InventoryRoutePage() {
  return <InventoryPage ordersTab={<OrdersTab />} />;
}

export default InventoryRoutePage;
