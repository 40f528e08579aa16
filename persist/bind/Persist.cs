// Script-side declarations of the save-data layer that have no host members.
namespace Vantor.Kandu.Persist {
    public enum DataPersistType { Update = 1, Create = 2, Delete = 3 }

    public static class GameSaveBus {
        public const string MSG_Save = "Save@GameSaveBus";
    }
}
