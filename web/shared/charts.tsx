// The chart set-up the statistics and staff pages share: the colour run, a trend line over time and a
// ranking as horizontal bars, each filling its box's width and drawn without animation.
import { Bar, BarChart, CartesianGrid, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";

export const CHART_COLOURS = ["#10b981", "#3b82f6", "#f59e0b", "#a855f7", "#ef4444", "#06b6d4", "#ec4899", "#64748b"];

type TooltipFormat = (value: unknown) => string;

/** A line over time: the x axis is `xKey` of each point, the line its `yKey`. */
export function TrendLineChart<T extends object>(props: {
  data: T[];
  xKey: string;
  yKey: string;
  height: number;
  stroke: string;
  name?: string;
  curve?: "monotone";
  tickFormat?: (x: string) => string;
  tooltip: TooltipFormat;
}) {
  return (
    <ResponsiveContainer width="100%" height={props.height}>
      <LineChart data={props.data}>
        <CartesianGrid strokeDasharray="3 3" />
        <XAxis dataKey={props.xKey} tickFormatter={props.tickFormat} />
        <YAxis />
        <Tooltip formatter={props.tooltip} />
        <Line isAnimationActive={false} type={props.curve} dataKey={props.yKey} name={props.name} stroke={props.stroke} dot={false} />
      </LineChart>
    </ResponsiveContainer>
  );
}

/** Named values as horizontal bars, one row of `rowHeight` each (at least `minHeight` in all). */
export function RankBarChart(props: {
  data: { name: string; value: number }[];
  minHeight: number;
  labelWidth: number;
  margin: { left: number };
  fill: string;
  name?: string;
  grid?: boolean;
  tooltip: TooltipFormat;
}) {
  return (
    <ResponsiveContainer width="100%" height={Math.max(props.minHeight, props.data.length * 28)}>
      <BarChart data={props.data} layout="vertical" margin={props.margin}>
        {props.grid && <CartesianGrid strokeDasharray="3 3" />}
        <XAxis type="number" />
        <YAxis type="category" dataKey="name" width={props.labelWidth} />
        <Tooltip formatter={props.tooltip} />
        <Bar isAnimationActive={false} dataKey="value" name={props.name} fill={props.fill} />
      </BarChart>
    </ResponsiveContainer>
  );
}
