// The stand-in for the game's drop-table bench script: it reads the bench's inputs
// through the bindings, draws from a small weighted table and fills the bench's lists
// with buttons whose clicks run back here.
using System;
using System.Collections.Generic;
using Tarvo.Tools.DropTable;

namespace Zelk.Tarvo.Editor.DropTest
{
    public static class DropTestInit
    {
        static int level;
        static string npc = "";
        static string castle = "";
        static bool tableSet;
        public static int InitCount;
        // A function of another shape than the bench's buttons take.
        public static Action<int> Counted = n => { Clicks += n; };
        public static int Clicks;

        static readonly string[] Obstacles = { "rock", "bush", "crate" };
        static readonly int[] Weights = { 50, 30, 20 };

        public static void Init()
        {
            InitCount++;
            DropUIManager.ClearButtons("show");
            DropUIManager.AddButton("show", "ready " + InitCount, () => { Clicks++; });
        }

        public static void SetHashTable()
        {
            level = DropGameDate.level;
            npc = DropGameDate.NPC;
            castle = DropGameDate.Castle;
            tableSet = true;
        }

        public static void OnClickPlay()
        {
            DropUIManager.ClearButtons("show");
            string text = "level=" + level + " npc=" + npc + " castle=" + castle + (tableSet ? "" : " (no table)");
            DropUIManager.AddButton("show", text, () => { Clicks++; });
            DropUIManager.AddButton("show", "drop " + Pick(level), () => { Clicks++; });
            tableSet = false;
        }

        // The same level always draws the same item.
        static string Pick(int seed)
        {
            int total = 0;
            foreach (int w in Weights) total += w;
            int roll = (int)((uint)(seed * 2654435761u) % (uint)total);
            for (int i = 0; i < Weights.Length; i++)
            {
                if (roll < Weights[i]) return Obstacles[i];
                roll -= Weights[i];
            }
            return Obstacles[0];
        }

        public static void OnClickObstacleBtn()
        {
            DropUIManager.ClearButtons("obstacle");
            foreach (string o in Obstacles)
            {
                string name = o;
                DropUIManager.AddButton("obstacle", name, () => DropUIManager.AddButton("show", "picked " + name, () => { }));
            }
        }

        public static void OnClickOreBtn()
        {
            DropUIManager.ClearButtons("ore");
            DropUIManager.AddButton("ore", "ore level " + DropUIManager.OreLevel, () => { Clicks++; });
        }

        public static void OnClickCastleBtn()
        {
            DropUIManager.ClearButtons("castle");
            DropUIManager.AddButton("castle", "clicks " + Clicks, () => { Clicks++; });
        }

        // A failing button, so the bench shows what a script error looks like.
        public static void OnClickChestBtn()
        {
            DropUIManager.ClearButtons("chest");
            DropUIManager.AddButton("chest", "broken chest", () => { Open(null); });
            DropUIManager.AddButton("chest", "chests " + DropUIManager.ButtonCount("chest"), () => { });
        }

        static void Open(List<string> chest)
        {
            if (chest == null) throw new InvalidOperationException("the chest is locked");
            Clicks += chest.Count;
        }
    }
}
